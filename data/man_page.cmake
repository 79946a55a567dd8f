# Writes one man page from a program's --help with help2man, dated as mandoc and man-db read
# dates (help2man writes "December 2026", which they cannot parse), and gzips it without a time
# stamp. The date is SOURCE_DATE_EPOCH's when set (as in a Debian build), so that the same
# sources give the same page; else today's.
# cmake -DHELP2MAN=... -DGZIP=... -DPROGRAM=... -DNAME=... -DSUMMARY=... -DVERSION=...
#       -DINCLUDE=... -DPAGE=... -P man_page.cmake
execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --name=${SUMMARY}
    "--version-string=${NAME} ${VERSION}" --include=${INCLUDE} --output=${PAGE} ${PROGRAM}
  COMMAND_ERROR_IS_FATAL ANY)
string(TIMESTAMP date "%Y-%m-%d" UTC)
file(READ ${PAGE} text)
string(REGEX REPLACE "(\n\\.TH [^ ]+ \"1\") \"[^\"]*\"" "\\1 \"${date}\"" text "${text}")
file(WRITE ${PAGE} "${text}")
execute_process(COMMAND ${GZIP} -9nf ${PAGE} COMMAND_ERROR_IS_FATAL ANY)
