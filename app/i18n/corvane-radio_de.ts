<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ReceiverWords</name>
    <message>
        <source>None</source>
        <translation>Kein</translation>
    </message>
    <message>
        <source>Poor</source>
        <translation>Schwach</translation>
    </message>
    <message>
        <source>Good</source>
        <translation>Gut</translation>
    </message>
    <message>
        <source>Great</source>
        <translation>Sehr gut</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Not Connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
</context>
<context>
    <name>corvane::radio::FavouritesView</name>
    <message>
        <source>Favourites – Corvane Radio</source>
        <translation>Favoriten – Corvane Radio</translation>
    </message>
    <message>
        <source>The radio alerts you when one of these plays on any channel.</source>
        <translation>Das Radio meldet sich, wenn einer davon auf irgendeinem Sender läuft.</translation>
    </message>
    <message>
        <source>Favourites</source>
        <translation>Favoriten</translation>
    </message>
    <message>
        <source>Alert for</source>
        <translation>Melden bei</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>Interpret</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>No more alerts for the selected favourites (Delete)</source>
        <translation>Keine Meldungen mehr für die gewählten Favoriten (Entf)</translation>
    </message>
    <message>
        <source>Any song by</source>
        <translation>Jedem Titel von</translation>
    </message>
    <message>
        <source>The song</source>
        <translation>Dem Titel</translation>
    </message>
</context>
<context>
    <name>corvane::radio::History</name>
    <message>
        <source>the file was written by a newer Corvane Radio</source>
        <translation>die Datei stammt von einem neueren Corvane Radio</translation>
    </message>
    <message>
        <source>The song history cannot be saved (%1). The radio goes on playing.</source>
        <translation>Der Titelverlauf kann nicht gespeichert werden (%1). Das Radio spielt weiter.</translation>
    </message>
</context>
<context>
    <name>corvane::radio::HistoryView</name>
    <message>
        <source>Songs heard – Corvane Radio</source>
        <translation>Gehörte Titel – Corvane Radio</translation>
    </message>
    <message>
        <source>Search artist, song or channel</source>
        <translation>Interpret, Titel oder Sender suchen</translation>
    </message>
    <message>
        <source>Search the songs heard</source>
        <translation>Gehörte Titel durchsuchen</translation>
    </message>
    <message>
        <source>Heard at</source>
        <translation>Gehört um</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>Sender</translation>
    </message>
    <message>
        <source>Artist</source>
        <translation>Interpret</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Copy the selected songs, or all shown, to the clipboard</source>
        <translation>Die ausgewählten oder alle gezeigten Titel in die Zwischenablage kopieren</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>channel number, name</comment>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>&amp;Tune in</source>
        <translation>&amp;Hinschalten</translation>
    </message>
    <message>
        <source>Tune the channel the selected song played on (Enter)</source>
        <translation>Den Sender einstellen, auf dem der gewählte Titel lief (Eingabe)</translation>
    </message>
    <message>
        <source>&amp;Export…</source>
        <translation>E&amp;xportieren…</translation>
    </message>
    <message>
        <source>Save the songs shown as a CSV file, for a spreadsheet</source>
        <translation>Die gezeigten Titel als CSV-Datei speichern, für eine Tabellenkalkulation</translation>
    </message>
    <message>
        <source>C&amp;lear…</source>
        <translation>&amp;Leeren…</translation>
    </message>
    <message>
        <source>Forget every song heard</source>
        <translation>Alle gehörten Titel vergessen</translation>
    </message>
    <message>
        <source>Export the songs heard</source>
        <translation>Die gehörten Titel exportieren</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
        <source>%1 cannot be written: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Forget every song heard? This cannot be undone.</source>
        <translation>Alle gehörten Titel vergessen? Das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <source>The song history cannot be changed.</source>
        <translation>Der Titelverlauf kann nicht geändert werden.</translation>
    </message>
</context>
<context>
    <name>corvane::radio::Lineup</name>
    <message>
        <source>Ch</source>
        <translation>Nr.</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>Sender</translation>
    </message>
    <message>
        <source>Genre</source>
        <translation>Genre</translation>
    </message>
    <message>
        <source>Playing</source>
        <translation>Läuft</translation>
    </message>
</context>
<context>
    <name>corvane::radio::PortPicker</name>
    <message>
        <source>Serial device, e.g. /dev/ttyUSB0, or ws://host</source>
        <translation>Serielles Gerät, z. B. /dev/ttyUSB0, oder ws://Rechner</translation>
    </message>
    <message>
        <source>The receiver&apos;s device: pick one, or type a path or a corvane-remote&apos;s ws:// address, then press Enter</source>
        <translation>Das Gerät des Empfängers: eines wählen oder einen Pfad oder die ws://-Adresse eines corvane-remote eingeben, dann Eingabe drücken</translation>
    </message>
    <message>
        <source>  in use by %1, process %2</source>
        <translation>  belegt von %1, Prozess %2</translation>
    </message>
    <message>
        <source>  in use</source>
        <translation>  belegt</translation>
    </message>
</context>
<context>
    <name>corvane::radio::PresetButton</name>
    <message>
        <source>Empty</source>
        <translation>Leer</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>preset: channel number, name</comment>
        <translation>%1 %2</translation>
    </message>
</context>
<context>
    <name>corvane::radio::RadioWindow</name>
    <message>
        <source>Channel does not exist</source>
        <translation>Sender gibt es nicht</translation>
    </message>
    <message>
        <source>Not subscribed (premium channel)</source>
        <translation>Nicht abonniert (Premium-Sender)</translation>
    </message>
    <message>
        <source>Refused by the receiver</source>
        <translation>Vom Empfänger abgelehnt</translation>
    </message>
    <message>
        <source>Channel %1 was not tuned: it does not exist.</source>
        <translation>Sender %1 wurde nicht eingestellt: Es gibt ihn nicht.</translation>
    </message>
    <message>
        <source>Channel %1 was not tuned: not subscribed (premium channel).</source>
        <translation>Sender %1 wurde nicht eingestellt: nicht abonniert (Premium-Sender).</translation>
    </message>
    <message>
        <source>Channel %1 was not tuned: the receiver refused it.</source>
        <translation>Sender %1 wurde nicht eingestellt: Der Empfänger hat abgelehnt.</translation>
    </message>
    <message>
        <source>Corvane Radio</source>
        <translation>Corvane Radio</translation>
    </message>
    <message>
        <source>1 channel</source>
        <translation>1 Sender</translation>
    </message>
    <message>
        <source>%1 channels</source>
        <translation>%1 Sender</translation>
    </message>
    <message>
        <source>&amp;Receiver:</source>
        <translation>&amp;Empfänger:</translation>
    </message>
    <message>
        <source>&amp;Connect</source>
        <translation>&amp;Verbinden</translation>
    </message>
    <message>
        <source>Open the receiver&apos;s device</source>
        <translation>Das Gerät des Empfängers öffnen</translation>
    </message>
    <message>
        <source>&amp;Power</source>
        <translation>Ein&amp;schalten</translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation>Ctrl+P</translation>
    </message>
    <message>
        <source>&amp;Retry</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <source>Dismiss</source>
        <translation>Ausblenden</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Sender</translation>
    </message>
    <message>
        <source>Find a channel, genre, artist or song (Ctrl+F)</source>
        <translation>Sender, Genre, Interpret oder Titel finden (Strg+F)</translation>
    </message>
    <message>
        <source>Find channels</source>
        <translation>Sender finden</translation>
    </message>
    <message>
        <source>C&amp;hannel number:</source>
        <translation>Sender&amp;nummer:</translation>
    </message>
    <message>
        <source>0–255</source>
        <translation>0–255</translation>
    </message>
    <message>
        <source>&amp;Tune</source>
        <translation>&amp;Abstimmen</translation>
    </message>
    <message>
        <source>Finding channels… %1</source>
        <translation>Sender werden gesucht… %1</translation>
    </message>
    <message>
        <source>Now playing</source>
        <translation>Es läuft</translation>
    </message>
    <message>
        <source>&amp;Mute</source>
        <translation>St&amp;umm</translation>
    </message>
    <message>
        <source>Mute or unmute the receiver&apos;s audio (M)</source>
        <translation>Den Ton des Empfängers stumm- oder wieder einschalten (M)</translation>
    </message>
    <message>
        <source>&amp;History…</source>
        <translation>Ver&amp;lauf…</translation>
    </message>
    <message>
        <source>The songs heard, with search and copy (Ctrl+H)</source>
        <translation>Die gehörten Titel, mit Suche und Kopieren (Strg+H)</translation>
    </message>
    <message>
        <source>Ctrl+H</source>
        <translation>Ctrl+H</translation>
    </message>
    <message>
        <source>Presets:</source>
        <translation>Speicher:</translation>
    </message>
    <message>
        <source>Signal</source>
        <translation>Signal</translation>
    </message>
    <message>
        <source>Level:</source>
        <translation>Pegel:</translation>
    </message>
    <message>
        <source>Antenna:</source>
        <translation>Antenne:</translation>
    </message>
    <message>
        <source>The receiver on %1 was unplugged or switched off.</source>
        <translation>Der Empfänger an %1 wurde abgezogen oder ausgeschaltet.</translation>
    </message>
    <message>
        <source>The radio reconnects by itself when it returns, and goes on playing the same channel.</source>
        <translation>Das Radio verbindet sich von selbst wieder, sobald er zurück ist, und spielt denselben Sender weiter.</translation>
    </message>
    <message>
        <source>Choose the receiver&apos;s serial device first.</source>
        <translation>Zuerst das serielle Gerät des Empfängers wählen.</translation>
    </message>
    <message>
        <source>No receiver on %1.</source>
        <translation>Kein Empfänger an %1.</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>Connecting to %1…</source>
        <translation>Verbinde mit %1…</translation>
    </message>
    <message>
        <source>Connected to %1 · receiver on</source>
        <translation>Verbunden mit %1 · Empfänger an</translation>
    </message>
    <message>
        <source>Connected to %1 · receiver off</source>
        <translation>Verbunden mit %1 · Empfänger aus</translation>
    </message>
    <message>
        <source>Receiver on %1 lost · waiting for it to return</source>
        <translation>Empfänger an %1 verloren · warte auf seine Rückkehr</translation>
    </message>
    <message>
        <source>Receiver on %1 lost · reconnecting…</source>
        <translation>Empfänger an %1 verloren · verbinde neu…</translation>
    </message>
    <message>
        <source>&amp;Power off</source>
        <translation>Aus&amp;schalten</translation>
    </message>
    <message>
        <source>&amp;Power on</source>
        <translation>Ein&amp;schalten</translation>
    </message>
    <message>
        <source>%1 (last known)</source>
        <translation>%1 (zuletzt bekannt)</translation>
    </message>
    <message>
        <source>No channel tuned</source>
        <translation>Kein Sender eingestellt</translation>
    </message>
    <message>
        <source>Pick a channel from the list.</source>
        <translation>Einen Sender aus der Liste wählen.</translation>
    </message>
    <message>
        <source>Receiver off</source>
        <translation>Empfänger aus</translation>
    </message>
    <message>
        <source>Press Power on to listen.</source>
        <translation>Zum Hören „Einschalten“ drücken.</translation>
    </message>
    <message>
        <source>No receiver connected</source>
        <translation>Kein Empfänger verbunden</translation>
    </message>
    <message>
        <source>Choose the receiver&apos;s device above, then press Power on.</source>
        <translation>Oben das Gerät des Empfängers wählen, dann „Einschalten“ drücken.</translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation>Sender %1</translation>
    </message>
    <message>
        <source>%1  %2</source>
        <translation>%1  %2</translation>
    </message>
    <message>
        <source>%1 – Corvane Radio</source>
        <translation>%1 – Corvane Radio</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>Demodulator locked: %1</source>
        <translation>Demodulator eingerastet: %1</translation>
    </message>
    <message>
        <source>Muted</source>
        <translation>Stumm</translation>
    </message>
    <message>
        <source>Store the channel playing now</source>
        <translation>Den laufenden Sender speichern</translation>
    </message>
    <message>
        <source>Clear this preset</source>
        <translation>Diesen Speicher leeren</translation>
    </message>
    <message>
        <source>&amp;Notify of each new song</source>
        <translation>Bei jedem neuen Titel be&amp;nachrichtigen</translation>
    </message>
    <message>
        <source>Closing the window &amp;keeps the radio in the tray</source>
        <translation>Schließen des Fensters be&amp;hält das Radio in der Leiste</translation>
    </message>
    <message>
        <source>&amp;Show the window</source>
        <translation>Fenster &amp;zeigen</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Optionen</translation>
    </message>
    <message>
        <source>%1
%2</source>
        <comment>tray: channel, song</comment>
        <translation>%1
%2</translation>
    </message>
    <message>
        <source>A favourite plays: %1</source>
        <translation>Ein Favorit läuft: %1</translation>
    </message>
    <message>
        <source>A favourite plays on %1: %2</source>
        <translation>Ein Favorit läuft auf %1: %2</translation>
    </message>
    <message>
        <source>T&amp;une in</source>
        <translation>&amp;Hinschalten</translation>
    </message>
    <message>
        <source>&amp;Favourite</source>
        <translation>&amp;Favorit</translation>
    </message>
    <message>
        <source>Be alerted when this artist or this song plays on any channel</source>
        <translation>Benachrichtigt werden, wenn dieser Interpret oder dieser Titel auf irgendeinem Sender läuft</translation>
    </message>
    <message>
        <source>Alert me when %1 plays</source>
        <translation>Melden, wenn %1 läuft</translation>
    </message>
    <message>
        <source>Alert me when this song plays</source>
        <translation>Melden, wenn dieser Titel läuft</translation>
    </message>
    <message>
        <source>No channel matches “%1”</source>
        <translation>Kein Sender passt zu „%1“</translation>
    </message>
    <message>
        <source>%1 of %2 channels</source>
        <translation>%1 von %2 Sendern</translation>
    </message>
    <message>
        <source>Preset %1 is empty: Ctrl+Shift+%1, or its menu, stores the channel playing now</source>
        <translation>Speicher %1 ist leer: Strg+Umschalt+%1 oder sein Menü speichert den laufenden Sender</translation>
    </message>
    <message>
        <source>Preset %1 (Ctrl+%1; Ctrl+Shift+%1 stores the channel playing now): %2</source>
        <translation>Speicher %1 (Strg+%1; Strg+Umschalt+%1 speichert den laufenden Sender): %2</translation>
    </message>
    <message>
        <source>Preset %1 is empty: Ctrl+Shift+%1 stores the channel playing now.</source>
        <translation>Speicher %1 ist leer: Strg+Umschalt+%1 speichert den laufenden Sender.</translation>
    </message>
    <message>
        <source>Preset %1 now tunes channel %2.</source>
        <translation>Speicher %1 stellt jetzt Sender %2 ein.</translation>
    </message>
    <message>
        <source>Receiver&apos;s serial device</source>
        <translation>Serielles Gerät des Empfängers</translation>
    </message>
    <message>
        <source>Channel number</source>
        <translation>Sendernummer</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Pane divider</source>
        <translation>Bereichsteiler</translation>
    </message>
    <message>
        <source>Power</source>
        <translation>Ein/Aus</translation>
    </message>
    <message>
        <source>The receiver is on</source>
        <translation>Der Empfänger ist an</translation>
    </message>
    <message>
        <source>The receiver is off</source>
        <translation>Der Empfänger ist aus</translation>
    </message>
    <message>
        <source>Receiver unplugged</source>
        <translation>Empfänger ausgesteckt</translation>
    </message>
    <message>
        <source>It plays again by itself when the receiver returns.</source>
        <translation>Sobald der Empfänger zurück ist, spielt das Radio von selbst weiter.</translation>
    </message>
    <message>
        <source>shared on this computer</source>
        <translation>geteilt auf diesem Rechner</translation>
    </message>
    <message>
        <source>on %1</source>
        <translation>auf %1</translation>
    </message>
    <message>
        <source>Ne&amp;xt channel</source>
        <translation>Nä&amp;chster Sender</translation>
    </message>
    <message>
        <source>Pre&amp;vious channel</source>
        <translation>&amp;Vorheriger Sender</translation>
    </message>
    <message>
        <source>T&amp;une in to the favourite on %1</source>
        <translation>Zum &amp;Favoriten auf %1 hinschalten</translation>
    </message>
    <message>
        <source>T&amp;une in to the favourite</source>
        <translation>Zum &amp;Favoriten hinschalten</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Ton an</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Stumm</translation>
    </message>
    <message>
        <source>Tune in</source>
        <translation>Hinschalten</translation>
    </message>
    <message>
        <source>&amp;Manage favourites…</source>
        <translation>Favoriten &amp;verwalten…</translation>
    </message>
</context>
<context>
    <name>corvane::radio::SignalPlot</name>
    <message>
        <source>Signal over the last minutes</source>
        <translation>Signal der letzten Minuten</translation>
    </message>
    <message>
        <source>Satellite 1</source>
        <translation>Satellit 1</translation>
    </message>
    <message>
        <source>Satellite 2</source>
        <translation>Satellit 2</translation>
    </message>
    <message>
        <source>Terrestrial</source>
        <translation>Terrestrisch</translation>
    </message>
    <message>
        <source>−%1 s</source>
        <translation>−%1 s</translation>
    </message>
    <message>
        <source>−%1 min</source>
        <translation>−%1 min</translation>
    </message>
    <message>
        <source>now</source>
        <translation>jetzt</translation>
    </message>
    <message>
        <source>No signal readings yet</source>
        <translation>Noch keine Signalwerte</translation>
    </message>
</context>
<context>
    <name>corvane::radio::SongAnnouncer</name>
    <message>
        <source>Says each new song</source>
        <translation>Sagt jeden neuen Titel an</translation>
    </message>
    <message>
        <source>Song announcement</source>
        <translation>Titelansage</translation>
    </message>
    <message>
        <source>Now playing on %1: %2</source>
        <translation>Jetzt auf %1: %2</translation>
    </message>
</context>
</TS>
