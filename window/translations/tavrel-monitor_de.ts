<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>core::Error</name>
    <message>
        <source>Invalid procedure call or argument</source>
        <translation>Ungültiger Prozeduraufruf oder ungültiges Argument</translation>
    </message>
    <message>
        <source>Overflow</source>
        <translation>Überlauf</translation>
    </message>
    <message>
        <source>Type mismatch</source>
        <translation>Typen unverträglich</translation>
    </message>
    <message>
        <source>Cannot create object %1</source>
        <translation>Objekt %1 kann nicht erstellt werden</translation>
    </message>
    <message>
        <source>Cannot create object %1: %2</source>
        <translation>Objekt %1 kann nicht erstellt werden: %2</translation>
    </message>
</context>
<context>
    <name>engine::CMacro</name>
    <message>
        <source>Could not construct interface to Velmora.</source>
        <translation>Die Schnittstelle zu Velmora konnte nicht hergestellt werden.</translation>
    </message>
    <message>
        <source>Could not create macro command.</source>
        <translation>Der Makrobefehl konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Could not execute macro.</source>
        <translation>Das Makro konnte nicht ausgeführt werden.</translation>
    </message>
    <message>
        <source>An error occurred when destroying the macro command.</source>
        <translation>Beim Freigeben des Makrobefehls ist ein Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>The engine gave no command handle</source>
        <translation>Die Engine hat kein Befehls-Handle geliefert</translation>
    </message>
    <message>
        <source>The engine did not run the macro</source>
        <translation>Die Engine hat das Makro nicht ausgeführt</translation>
    </message>
</context>
<context>
    <name>metrics::MetricsExporter</name>
    <message>
        <source>the address is in use</source>
        <translation>die Adresse ist belegt</translation>
    </message>
    <message>
        <source>the address is not one of this machine&apos;s</source>
        <translation>die Adresse gehört nicht zu diesem Rechner</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message>
        <source>IPv6 is not available on this machine</source>
        <translation>IPv6 ist auf diesem Rechner nicht verfügbar</translation>
    </message>
    <message>
        <source>Cannot serve metrics at %1: %2</source>
        <translation>Kennzahlen können nicht unter %1 angeboten werden: %2</translation>
    </message>
    <message>
        <source>the HTTP server did not start</source>
        <translation>der HTTP-Server ist nicht gestartet</translation>
    </message>
</context>
<context>
    <name>platform::DisplayCheck</name>
    <message>
        <source>no X display: DISPLAY is not set</source>
        <translation>kein X-Display: DISPLAY ist nicht gesetzt</translation>
    </message>
    <message>
        <source>cannot connect to the X display &quot;%1&quot;</source>
        <translation>keine Verbindung zum X-Display „%1“</translation>
    </message>
    <message>
        <source>no display: neither DISPLAY nor WAYLAND_DISPLAY is set</source>
        <translation>kein Display: weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt</translation>
    </message>
    <message>
        <source>Qt&apos;s platform plugin did not start, so no window can open. On a Wayland session without X11 the monitor needs Qt&apos;s Wayland plugin (Debian package qt6-wayland).</source>
        <translation>Qts Plattform-Plugin ist nicht gestartet, daher kann sich kein Fenster öffnen. In einer Wayland-Sitzung ohne X11 braucht der Monitor Qts Wayland-Plugin (Debian-Paket qt6-wayland).</translation>
    </message>
</context>
<context>
    <name>sampling::FailureEpisodes</name>
    <message>
        <source>%1 (error %2)</source>
        <translation>%1 (Fehler %2)</translation>
    </message>
    <message>
        <source>%1 (error %2, %3)</source>
        <translation>%1 (Fehler %2, %3)</translation>
    </message>
    <message>
        <source>%1. Monitoring goes on and tries the engine again until it answers.</source>
        <translation>%1. Die Überwachung geht weiter und versucht es bei der Engine wieder, bis sie antwortet.</translation>
    </message>
</context>
<context>
    <name>sampling::RecordFile</name>
    <message>
        <source>Cannot open the record %1: %2</source>
        <translation>Die Aufzeichnung %1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>Cannot write to the record %1: %2</source>
        <translation>In die Aufzeichnung %1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>standard output</source>
        <translation>Standardausgabe</translation>
    </message>
    <message>
        <source>nobody reads from it</source>
        <translation>niemand liest daraus</translation>
    </message>
    <message>
        <source>its reader has taken nothing for %1 rows</source>
        <translation>ihr Leser hat seit %1 Zeilen nichts abgenommen</translation>
    </message>
    <message>
        <source>the file was removed</source>
        <translation>die Datei wurde entfernt</translation>
    </message>
    <message>
        <source>Cannot append to the record %1: it does not begin with the header of this monitor&apos;s records (%2,...)</source>
        <translation>An die Aufzeichnung %1 kann nicht angehängt werden: sie beginnt nicht mit der Kopfzeile der Aufzeichnungen dieses Monitors (%2,...)</translation>
    </message>
    <message>
        <source>1 row was not delivered</source>
        <translation>1 Zeile wurde nicht zugestellt</translation>
    </message>
    <message>
        <source>%1 rows were not delivered</source>
        <translation>%1 Zeilen wurden nicht zugestellt</translation>
    </message>
</context>
<context>
    <name>sampling::Series</name>
    <message>
        <source>Age</source>
        <translation>Alter</translation>
    </message>
    <message>
        <source>age</source>
        <translation>Alter</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Grün</translation>
    </message>
    <message>
        <source>Total Age (Max 2000)</source>
        <translation>Gesamtalter (≤ 2000)</translation>
    </message>
    <message>
        <source>Energy</source>
        <translation>Energie</translation>
    </message>
    <message>
        <source>energy</source>
        <translation>Energie</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rot</translation>
    </message>
    <message>
        <source>Total Energy (Max 100000)</source>
        <translation>Gesamtenergie (≤ 100000)</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Tempo</translation>
    </message>
    <message>
        <source>speed</source>
        <translation>Tempo</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Gelb</translation>
    </message>
    <message>
        <source>TotalSpeed (Max 100)</source>
        <translation>Gesamttempo (≤ 100)</translation>
    </message>
</context>
<context>
    <name>window::CommandLine</name>
    <message>
        <source>Watches a running Velmora world over D-Bus: the age, energy and speed of up
to ten individuals, their totals, and a graph of them.
Qt&apos;s own options, such as -platform, -style and -display, go on to Qt.</source>
        <translation>Beobachtet eine laufende Velmora-Welt über D-Bus: Alter, Energie und Tempo
von bis zu zehn Individuen, ihre Summen und eine Grafik davon.
Qts eigene Optionen wie -platform, -style und -display gehen an Qt weiter.</translation>
    </message>
    <message>
        <source>Show this help and exit.</source>
        <translation>Diese Hilfe zeigen und beenden.</translation>
    </message>
    <message>
        <source>Show the name and version and exit.</source>
        <translation>Name und Version zeigen und beenden.</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>ADRESSE</translation>
    </message>
    <message>
        <source>Start monitoring as soon as the window has opened.</source>
        <translation>Die Überwachung starten, sobald sich das Fenster geöffnet hat.</translation>
    </message>
    <message>
        <source>FILE</source>
        <translation>DATEI</translation>
    </message>
    <message>
        <source>unexpected argument &apos;%1&apos;.</source>
        <translation>unerwartetes Argument „%1“.</translation>
    </message>
    <message>
        <source>--record needs the name of a file.</source>
        <translation>--record braucht den Namen einer Datei.</translation>
    </message>
    <message>
        <source>Find the engine on the D-Bus bus at ADDRESS, such as unix:path=/tmp/engine.sock, and nowhere else (default: the session bus).</source>
        <translation>Die Engine auf dem D-Bus-Bus unter ADRESSE suchen, etwa unix:path=/tmp/engine.sock, und nirgends sonst (Vorgabe: der Sitzungsbus).</translation>
    </message>
    <message>
        <source>Find the engine on the session bus of USER on HOST, through &apos;ssh -xT [-p PORT] -- [USER@]HOST systemd-stdio-bridge&apos;. ssh must log in without asking (a key or an agent); HOST needs ssh and systemd. The user&apos;s id there is asked once through ssh (&apos;id -u&apos;) unless --remote-uid gives it. Not with --bus.</source>
        <translation>Die Engine auf dem Sitzungsbus von USER auf HOST suchen, über „ssh -xT [-p PORT] -- [USER@]HOST systemd-stdio-bridge“. ssh muss sich ohne Nachfrage anmelden (Schlüssel oder Agent); HOST braucht ssh und systemd. Die Benutzerkennung dort wird einmal über ssh erfragt („id -u“), außer --remote-uid gibt sie an. Nicht mit --bus.</translation>
    </message>
    <message>
        <source>[USER@]HOST[:PORT]</source>
        <translation>[USER@]HOST[:PORT]</translation>
    </message>
    <message>
        <source>With --host: the user&apos;s id on HOST, whose bus is /run/user/UID/bus.</source>
        <translation>Mit --host: die Benutzerkennung auf HOST, deren Bus /run/user/UID/bus ist.</translation>
    </message>
    <message>
        <source>UID</source>
        <translation>UID</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a D-Bus address (for example unix:path=/tmp/engine.sock).</source>
        <translation>„%1“ ist keine D-Bus-Adresse (zum Beispiel unix:path=/tmp/engine.sock).</translation>
    </message>
    <message>
        <source>--host and --bus cannot be used together.</source>
        <translation>--host und --bus können nicht zusammen verwendet werden.</translation>
    </message>
    <message>
        <source>--host: %1 (expected [USER@]HOST[:PORT]).</source>
        <translation>--host: %1 (erwartet: [USER@]HOST[:PORT]).</translation>
    </message>
    <message>
        <source>--remote-uid needs --host.</source>
        <translation>--remote-uid braucht --host.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a user id.</source>
        <translation>„%1“ ist keine Benutzerkennung.</translation>
    </message>
    <message>
        <source>Append every sample to FILE as CSV, with a header when FILE is new or empty; - is standard output.</source>
        <translation>Jede Messung als CSV an DATEI anhängen, mit einer Kopfzeile, wenn DATEI neu oder leer ist; - ist die Standardausgabe.</translation>
    </message>
    <message>
        <source>Serve the monitor&apos;s figures to Prometheus at http://ADDRESS:PORT/metrics (a port alone: 127.0.0.1, this machine only).</source>
        <translation>Die Kennzahlen des Monitors für Prometheus unter http://ADRESSE:PORT/metrics anbieten (ein Port allein: 127.0.0.1, nur dieser Rechner).</translation>
    </message>
    <message>
        <source>ADDRESS:PORT</source>
        <translation>ADRESSE:PORT</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not ADDRESS:PORT or a port (for example 127.0.0.1:9464 or [::1]:9464).</source>
        <translation>„%1“ ist weder ADRESSE:PORT noch ein Port (zum Beispiel 127.0.0.1:9464 oder [::1]:9464).</translation>
    </message>
    <message>
        <source>An engine that fails does not end the monitor: it says so once (on standard error, and in the window without a box) and tries again, at least every 2 s, until the engine answers.</source>
        <translation>Eine Engine, die versagt, beendet den Monitor nicht: er sagt es einmal (auf der Standardfehlerausgabe und im Fenster ohne Meldungsfenster) und versucht es wieder, mindestens alle 2 s, bis die Engine antwortet.</translation>
    </message>
</context>
<context>
    <name>window::Form1</name>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Time (100 seconds)</source>
        <translation>Zeit (100 Sek.)</translation>
    </message>
    <message>
        <source>Time (1000 seconds)</source>
        <translation>Zeit (1000 Sek.)</translation>
    </message>
    <message>
        <source>%1 line: total %2</source>
        <translation>Linie %1: %2 gesamt</translation>
    </message>
    <message>
        <source>Run-time error &apos;%1&apos;:</source>
        <translation>Laufzeitfehler „%1“:</translation>
    </message>
    <message>
        <source>Toggle scale</source>
        <translation>Skala ändern</translation>
    </message>
    <message>
        <source>Keep on top</source>
        <translation>Immer oben</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Legende</translation>
    </message>
    <message>
        <source>Tavrel Monitor</source>
        <translation>Tavrel Monitor</translation>
    </message>
    <message>
        <source>Readings</source>
        <translation>Messwerte</translation>
    </message>
    <message>
        <source>Graph</source>
        <translation>Grafik</translation>
    </message>
    <message>
        <source>(not available)</source>
        <translation>(nicht verfügbar)</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>%1. Recording has stopped.</source>
        <translation>%1. Die Aufzeichnung wurde beendet.</translation>
    </message>
    <message>
        <source>Engine</source>
        <translation>Engine</translation>
    </message>
    <message>
        <source>The engine cannot be reached; it is tried again until it answers.

%1</source>
        <translation>Die Engine ist nicht erreichbar; es wird wieder versucht, bis sie antwortet.

%1</translation>
    </message>
</context>
<context>
    <name>window::GraphDescription</name>
    <message>
        <source>%1; no samples yet</source>
        <translation>%1; noch keine Messungen</translation>
    </message>
    <message>
        <source>%1; samples on show: %2</source>
        <translation>%1; gezeigte Messungen: %2</translation>
    </message>
    <message>
        <source>; %1 %2 (lowest %3, highest %4)</source>
        <translation>; %1 %2 (tiefster Wert %3, höchster Wert %4)</translation>
    </message>
    <message>
        <source>, up from %1</source>
        <translation>, gestiegen von %1</translation>
    </message>
    <message>
        <source>, down from %1</source>
        <translation>, gefallen von %1</translation>
    </message>
    <message>
        <source>, unchanged</source>
        <translation>, unverändert</translation>
    </message>
    <message>
        <source>Waiting for the engine to start; </source>
        <translation>Warten auf den Start der Engine; </translation>
    </message>
</context>
<context>
    <name>window::GraphReadout</name>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>World time %1: %2</source>
        <translation>Weltzeit %1: %2</translation>
    </message>
</context>
<context>
    <name>window::KeepOnTopBox</name>
    <message>
        <source>Keep on top needs an X11 window system (X11 or XWayland).</source>
        <translation>Ein Fenster immer im Vordergrund zu halten braucht ein X11-Fenstersystem (X11 oder XWayland).</translation>
    </message>
    <message>
        <source>Keep on top needs a window manager, and none is running.</source>
        <translation>Ein Fenster immer im Vordergrund zu halten braucht einen Fenstermanager, und keiner läuft.</translation>
    </message>
    <message>
        <source>The window manager cannot keep a window on top (it does not support _NET_WM_STATE_ABOVE).</source>
        <translation>Der Fenstermanager kann kein Fenster im Vordergrund halten (er unterstützt _NET_WM_STATE_ABOVE nicht).</translation>
    </message>
</context>
<context>
    <name>window::ReadingsGrid</name>
    <message>
        <source>Total</source>
        <translation>Summe</translation>
    </message>
</context>
</TS>
