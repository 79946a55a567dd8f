<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>core::Error</name>
    <message>
        <source>Invalid procedure call or argument</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Overflow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type mismatch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot create object %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot create object %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>engine::CMacro</name>
    <message>
        <source>Could not construct interface to Velmora.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not create macro command.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not execute macro.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error occurred when destroying the macro command.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The engine gave no command handle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The engine did not run the macro</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>metrics::MetricsExporter</name>
    <message>
        <source>the address is in use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the address is not one of this machine&apos;s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IPv6 is not available on this machine</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot serve metrics at %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the HTTP server did not start</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>platform::DisplayCheck</name>
    <message>
        <source>no X display: DISPLAY is not set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot connect to the X display &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no display: neither DISPLAY nor WAYLAND_DISPLAY is set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Qt&apos;s platform plugin did not start, so no window can open. On a Wayland session without X11 the monitor needs Qt&apos;s Wayland plugin (Debian package qt6-wayland).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>sampling::FailureEpisodes</name>
    <message>
        <source>%1 (error %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (error %2, %3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1. Monitoring goes on and tries the engine again until it answers.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>sampling::RecordFile</name>
    <message>
        <source>Cannot open the record %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write to the record %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>standard output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nobody reads from it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its reader has taken nothing for %1 rows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file was removed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot append to the record %1: it does not begin with the header of this monitor&apos;s records (%2,...)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 row was not delivered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 rows were not delivered</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>sampling::Series</name>
    <message>
        <source>Age</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>age</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Total Age (Max 2000)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Energy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>energy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Red</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Total Energy (Max 100000)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TotalSpeed (Max 100)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>window::CommandLine</name>
    <message>
        <source>Watches a running Velmora world over D-Bus: the age, energy and speed of up
to ten individuals, their totals, and a graph of them.
Qt&apos;s own options, such as -platform, -style and -display, go on to Qt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show this help and exit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show the name and version and exit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start monitoring as soon as the window has opened.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FILE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--record needs the name of a file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find the engine on the D-Bus bus at ADDRESS, such as unix:path=/tmp/engine.sock, and nowhere else (default: the session bus).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find the engine on the session bus of USER on HOST, through &apos;ssh -xT [-p PORT] -- [USER@]HOST systemd-stdio-bridge&apos;. ssh must log in without asking (a key or an agent); HOST needs ssh and systemd. The user&apos;s id there is asked once through ssh (&apos;id -u&apos;) unless --remote-uid gives it. Not with --bus.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[USER@]HOST[:PORT]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>With --host: the user&apos;s id on HOST, whose bus is /run/user/UID/bus.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a D-Bus address (for example unix:path=/tmp/engine.sock).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--host and --bus cannot be used together.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--host: %1 (expected [USER@]HOST[:PORT]).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--remote-uid needs --host.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a user id.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Append every sample to FILE as CSV, with a header when FILE is new or empty; - is standard output.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serve the monitor&apos;s figures to Prometheus at http://ADDRESS:PORT/metrics (a port alone: 127.0.0.1, this machine only).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ADDRESS:PORT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not ADDRESS:PORT or a port (for example 127.0.0.1:9464 or [::1]:9464).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An engine that fails does not end the monitor: it says so once (on standard error, and in the window without a box) and tries again, at least every 2 s, until the engine answers.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>window::Form1</name>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time (100 seconds)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time (1000 seconds)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 line: total %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run-time error &apos;%1&apos;:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggle scale</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep on top</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tavrel Monitor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Readings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Graph</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(not available)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1. Recording has stopped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Engine</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The engine cannot be reached; it is tried again until it answers.

%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>window::GraphDescription</name>
    <message>
        <source>%1; no samples yet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1; samples on show: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>; %1 %2 (lowest %3, highest %4)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, up from %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, down from %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, unchanged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for the engine to start; </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>window::GraphReadout</name>
    <message>
        <source>%1 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>none</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>World time %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>window::KeepOnTopBox</name>
    <message>
        <source>Keep on top needs an X11 window system (X11 or XWayland).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep on top needs a window manager, and none is running.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The window manager cannot keep a window on top (it does not support _NET_WM_STATE_ABOVE).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>window::ReadingsGrid</name>
    <message>
        <source>Total</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
