# The private bus for shell scripts: source this file, then
#   private_bus_config LISTEN [AUTH] [SERVICEDIR] >FILE
# writes the configuration of private_bus.conf.in beside it, filled in, to standard output.
# An empty AUTH keeps the daemon's own mechanisms; an empty SERVICEDIR activates nothing.
private_bus_template="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/private_bus.conf.in"

private_bus_escape() {
  local text=$1
  text=${text//&/&amp;}
  text=${text//</&lt;}
  text=${text//>/&gt;}
  printf '%s' "$text"
}

private_bus_config() {
  local listen auth="" servicedir="" text
  listen=$(private_bus_escape "$1")
  [ -n "${2:-}" ] && auth="<auth>$(private_bus_escape "$2")</auth>"
  [ -n "${3:-}" ] && servicedir="<servicedir>$(private_bus_escape "$3")</servicedir>"
  text=$(<"$private_bus_template")
  text=${text//@LISTEN@/"$listen"}
  text=${text//@AUTH@/"$auth"}
  text=${text//@SERVICEDIR@/"$servicedir"}
  printf '%s\n' "$text"
}
