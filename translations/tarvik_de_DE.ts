<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Program</name>
    <message>
        <source>VERSION_NAME ORVANE</source>
        <translation>Orvane Kestova</translation>
    </message>
    <message>
        <source>ORVANE VERSION_PRO</source>
        <translation>Pro</translation>
    </message>
    <message>
        <source>V1.14.02132</source>
        <translation>V1.14.02132</translation>
    </message>
</context>
<context>
    <name>Statistic</name>
    <message>
        <source>Statistik</source>
        <translation>Statistik</translation>
    </message>
    <message>
        <source>Programmstarts</source>
        <translation>Programmstarts</translation>
    </message>
    <message>
        <source>Laden &amp; Speichern</source>
        <translation>Laden &amp; Speichern</translation>
    </message>
    <message>
        <source>Einzelbilder eingeladen</source>
        <translation>Einzelbilder eingeladen</translation>
    </message>
    <message>
        <source>Ergebnisbilder gespeichert</source>
        <translation>Ergebnisbilder gespeichert</translation>
    </message>
    <message>
        <source>Bestehende Projekte eingeladen</source>
        <translation>Bestehende Projekte eingeladen</translation>
    </message>
    <message>
        <source>Neue Projekte angelegt</source>
        <translation>Neue Projekte angelegt</translation>
    </message>
    <message>
        <source>Größte geladene Bilddatei (in Megapixel)</source>
        <translation>Größte geladene Bilddatei (in Megapixel)</translation>
    </message>
    <message>
        <source>An Externe Programme übertragene Bilddateien</source>
        <translation>An Externe Programme übertragene Bilddateien</translation>
    </message>
    <message>
        <source>Vom Plugin importierte Bilddateien</source>
        <translation>Vom Plugin importierte Bilddateien</translation>
    </message>
    <message>
        <source>Gesicherte Wiederherstellungspunkte</source>
        <translation>Gesicherte Wiederherstellungspunkte</translation>
    </message>
    <message>
        <source>Geladene Wiederherstellungspunkte</source>
        <translation>Geladene Wiederherstellungspunkte</translation>
    </message>
    <message>
        <source>Einzelbilder per Drag &amp; Drop geladen</source>
        <translation>Einzelbilder per Drag &amp; Drop geladen</translation>
    </message>
    <message>
        <source>Projekte per Drag &amp; Drop geladen</source>
        <translation>Projekte per Drag &amp; Drop geladen</translation>
    </message>
    <message>
        <source>Ordner per Drag &amp; Drop geladen</source>
        <translation>Ordner per Drag &amp; Drop geladen</translation>
    </message>
    <message>
        <source>Post-Processing &amp; Voreinstellungen</source>
        <translation>Post-Processing &amp; Voreinstellungen</translation>
    </message>
    <message>
        <source>Aufwendigste Berechnung (in Sekunden)</source>
        <translation>Aufwendigste Berechnung (in Sekunden)</translation>
    </message>
    <message>
        <source>Echtzeit Animationsmodus</source>
        <translation>Echtzeit Animationsmodus</translation>
    </message>
    <message>
        <source>Voreinstellungen erzeugt</source>
        <translation>Voreinstellungen erzeugt</translation>
    </message>
    <message>
        <source>Voreinstellungen gelöscht</source>
        <translation>Voreinstellungen gelöscht</translation>
    </message>
    <message>
        <source>Voreinstellungen importiert</source>
        <translation>Voreinstellungen importiert</translation>
    </message>
    <message>
        <source>Voreinstellungen exportiert</source>
        <translation>Voreinstellungen exportiert</translation>
    </message>
    <message>
        <source>Voreinstellungen umbenannt</source>
        <translation>Voreinstellungen umbenannt</translation>
    </message>
    <message>
        <source>Preset-Combiner</source>
        <translation>Preset-Combiner</translation>
    </message>
    <message>
        <source>Modulnutzung</source>
        <translation>Modulnutzung</translation>
    </message>
    <message>
        <source>Bilddaten-Browser geöffnet</source>
        <translation>Bilddaten-Browser geöffnet</translation>
    </message>
    <message>
        <source>Stapelverarbeitung geöffnet</source>
        <translation>Stapelverarbeitung geöffnet</translation>
    </message>
    <message>
        <source>Panoramaviewer geöffnet</source>
        <translation>Panoramaviewer geöffnet</translation>
    </message>
    <message>
        <source>EXIF-Informationen geöffnet</source>
        <translation>EXIF-Informationen geöffnet</translation>
    </message>
    <message>
        <source>Grenzpixelanzeige angesehen</source>
        <translation>Grenzpixelanzeige angesehen</translation>
    </message>
    <message>
        <source>Einstellungen geöffnet</source>
        <translation>Einstellungen geöffnet</translation>
    </message>
    <message>
        <source>Hilfe geöffnet</source>
        <translation>Hilfe geöffnet</translation>
    </message>
    <message>
        <source>Homepage aufgerufen</source>
        <translation>Homepage aufgerufen</translation>
    </message>
    <message>
        <source>Updatepage aufgerufen</source>
        <translation>Updatepage aufgerufen</translation>
    </message>
    <message>
        <source>About Fenster angezeigt</source>
        <translation>About Fenster angezeigt</translation>
    </message>
    <message>
        <source>Fenster zurückgesetzt</source>
        <translation>Fenster zurückgesetzt</translation>
    </message>
    <message>
        <source>Zusatzfunktionen</source>
        <translation>Zusatzfunktionen</translation>
    </message>
    <message>
        <source>Belichtungsreihe horizontal gespiegelt</source>
        <translation>Belichtungsreihe horizontal gespiegelt</translation>
    </message>
    <message>
        <source>Belichtungsreihe vertikal gespiegelt</source>
        <translation>Belichtungsreihe vertikal gespiegelt</translation>
    </message>
    <message>
        <source>Belichtungsreihe nach links rotiert</source>
        <translation>Belichtungsreihe nach links rotiert</translation>
    </message>
    <message>
        <source>Belichtungsreihe nach rechts rotiert</source>
        <translation>Belichtungsreihe nach rechts rotiert</translation>
    </message>
    <message>
        <source>Megapixel/Sekunde</source>
        <translation>Megapixel/Sekunde</translation>
    </message>
</context>
<context>
    <name>HDRStatisticWindow</name>
    <message>
        <source>Statistic Window Title</source>
        <translation>Statistik</translation>
    </message>
    <message>
        <source>Statistic Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>tooltip StatistikWindow verlassen</source>
        <translation>Statistikfenster schließen</translation>
    </message>
</context>
<context>
    <name>HDRMainWindow</name>
    <message>
        <source>Kein Bild zum Speichern vorhanden.</source>
        <translation>Kein Bild zum Speichern vorhanden.</translation>
    </message>
    <message>
        <source>Styles...</source>
        <translation>Stile...</translation>
    </message>
    <message>
        <source>StyleSheet 1</source>
        <translation>Stil 1</translation>
    </message>
    <message>
        <source>StyleSheet 2</source>
        <translation>Stil 2</translation>
    </message>
    <message>
        <source>StyleSheet 3</source>
        <translation>Stil 3</translation>
    </message>
    <message>
        <source>StyleSheet 4</source>
        <translation>Stil 4</translation>
    </message>
    <message>
        <source>StyleSheet 5</source>
        <translation>Stil 5</translation>
    </message>
    <message>
        <source>StyleSheet 6</source>
        <translation>Stil 6</translation>
    </message>
    <message>
        <source>StyleSheet 7</source>
        <translation>Stil 7</translation>
    </message>
    <message>
        <source>StyleSheet free</source>
        <translation>Freier Stil</translation>
    </message>
    <message>
        <source>Dateifehler:</source>
        <translation>Dateifehler:</translation>
    </message>
    <message>
        <source>konnte nicht erstellt werden</source>
        <translation>konnte nicht erstellt werden</translation>
    </message>
    <message>
        <source>ist nicht der Datenordner, den das Speichern vorfand, und bleibt unberührt; das Projekt liest seine Daten aus „%1“</source>
        <translation>ist nicht der Datenordner, den das Speichern vorfand, und bleibt unberührt; das Projekt liest seine Daten aus „%1“</translation>
    </message>
    <message>
        <source>Die Datei „%1“ lässt sich nicht als die zuletzt gespeicherte Projektdatei dieses Projekts erkennen und bleibt als „%2“ erhalten. Wenn Sie sie nicht brauchen, können Sie sie löschen.</source>
        <translation>Die Datei „%1“ lässt sich nicht als die zuletzt gespeicherte Projektdatei dieses Projekts erkennen und bleibt als „%2“ erhalten. Wenn Sie sie nicht brauchen, können Sie sie löschen.</translation>
    </message>
    <message>
        <source>Die Datei „%1“ gehört einem anderen Benutzer und bleibt als „%2“ erhalten.</source>
        <translation>Die Datei „%1“ gehört einem anderen Benutzer und bleibt als „%2“ erhalten.</translation>
    </message>
    <message>
        <source>Der Ordner „%1“ lässt sich nicht als der zuletzt gespeicherte Datenordner dieses Projekts erkennen und bleibt als „%2“ erhalten; die Daten des Projekts stehen jetzt unter „%1“. Wenn Sie ihn nicht brauchen, können Sie ihn löschen.</source>
        <translation>Der Ordner „%1“ lässt sich nicht als der zuletzt gespeicherte Datenordner dieses Projekts erkennen und bleibt als „%2“ erhalten; die Daten des Projekts stehen jetzt unter „%1“. Wenn Sie ihn nicht brauchen, können Sie ihn löschen.</translation>
    </message>
    <message>
        <source>„%1“ lässt sich nicht als Rest eines abgebrochenen Speicherns dieses Projekts erkennen (es kann eine Kopie seiner Daten sein oder ein Rest einer älteren Programmversion) und bleibt als „%2“ erhalten. Wenn Sie ihn nicht brauchen, können Sie ihn löschen.</source>
        <translation>„%1“ lässt sich nicht als Rest eines abgebrochenen Speicherns dieses Projekts erkennen (es kann eine Kopie seiner Daten sein oder ein Rest einer älteren Programmversion) und bleibt als „%2“ erhalten. Wenn Sie ihn nicht brauchen, können Sie ihn löschen.</translation>
    </message>
    <message>
        <source>„%1“ lässt sich nicht als Projektdatei eines abgebrochenen Speicherns dieses Projekts erkennen (es kann eine Kopie oder eine frühere Fassung sein) und bleibt als „%2“ erhalten. Wenn Sie sie nicht brauchen, können Sie sie löschen.</source>
        <translation>„%1“ lässt sich nicht als Projektdatei eines abgebrochenen Speicherns dieses Projekts erkennen (es kann eine Kopie oder eine frühere Fassung sein) und bleibt als „%2“ erhalten. Wenn Sie sie nicht brauchen, können Sie sie löschen.</translation>
    </message>
    <message>
        <source>Bilder werden nur als .tif, .jpg, .tiff, .png, .jp2, .hdr, .exr, .tif32 und .pfm gespeichert</source>
        <translation>Bilder werden nur als .tif, .jpg, .tiff, .png, .jp2, .hdr, .exr, .tif32 und .pfm gespeichert</translation>
    </message>
    <message>
        <source>der Grund ist nicht bekannt</source>
        <translation>der Grund ist nicht bekannt</translation>
    </message>
    <message>
        <source>auf dem Datenträger ist kein Platz mehr frei</source>
        <translation>auf dem Datenträger ist kein Platz mehr frei</translation>
    </message>
    <message>
        <source>der Datenträger ist schreibgeschützt</source>
        <translation>der Datenträger ist schreibgeschützt</translation>
    </message>
    <message>
        <source>im Ordner „%1“ darf nicht geschrieben werden</source>
        <translation>im Ordner „%1“ darf nicht geschrieben werden</translation>
    </message>
    <message>
        <source>„%1“ gehört einem anderen Benutzer, und in diesem Ordner darf nur er es ersetzen</source>
        <translation>„%1“ gehört einem anderen Benutzer, und in diesem Ordner darf nur er es ersetzen</translation>
    </message>
    <message>
        <source>es gibt keinen Ordner „%1“</source>
        <translation>es gibt keinen Ordner „%1“</translation>
    </message>
    <message>
        <source>der Name „%1“ ist durch einen Ordner belegt</source>
        <translation>der Name „%1“ ist durch einen Ordner belegt</translation>
    </message>
    <message>
        <source>der Name „%1“ ist durch eine Datei belegt</source>
        <translation>der Name „%1“ ist durch eine Datei belegt</translation>
    </message>
    <message>
        <source>der Dateiname ist zu lang</source>
        <translation>der Dateiname ist zu lang</translation>
    </message>
    <message>
        <source>der Datenträger unterstützt diesen Schreibvorgang nicht</source>
        <translation>der Datenträger unterstützt diesen Schreibvorgang nicht</translation>
    </message>
    <message>
        <source>der Datenträger nimmt Dateien nur von vorn nach hinten geschrieben an</source>
        <translation>der Datenträger nimmt Dateien nur von vorn nach hinten geschrieben an</translation>
    </message>
    <message>
        <source>beim Schreiben einer %1-Datei muss aber an frühere Stellen der Datei zurückgegangen werden</source>
        <translation>beim Schreiben einer %1-Datei muss aber an frühere Stellen der Datei zurückgegangen werden</translation>
    </message>
    <message>
        <source>die Datei oder der Datenträger ist gerade in Gebrauch</source>
        <translation>die Datei oder der Datenträger ist gerade in Gebrauch</translation>
    </message>
    <message>
        <source>die Datei oder der Ordner wurde auf dem Server inzwischen geändert oder entfernt</source>
        <translation>die Datei oder der Ordner wurde auf dem Server inzwischen geändert oder entfernt</translation>
    </message>
    <message>
        <source>der Datenträger hat nicht rechtzeitig geantwortet</source>
        <translation>der Datenträger hat nicht rechtzeitig geantwortet</translation>
    </message>
    <message>
        <source>der Server des Datenträgers ist nicht erreichbar</source>
        <translation>der Server des Datenträgers ist nicht erreichbar</translation>
    </message>
    <message>
        <source>der Server des Datenträgers meldet einen Lese- oder Schreibfehler</source>
        <translation>der Server des Datenträgers meldet einen Lese- oder Schreibfehler</translation>
    </message>
    <message>
        <source>konnte nicht gespeichert werden</source>
        <translation>konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>; das zuletzt gespeicherte Projekt kann schon durch die neue Fassung ersetzt sein</source>
        <translation>; das zuletzt gespeicherte Projekt kann schon durch die neue Fassung ersetzt sein</translation>
    </message>
    <message>
        <source>Die Datei „%1“ existiert bereits. Ersetzen?</source>
        <translation>Die Datei „%1“ existiert bereits. Ersetzen?</translation>
    </message>
    <message>
        <source>; das zuletzt gespeicherte Projekt ist unverändert</source>
        <translation>; das zuletzt gespeicherte Projekt ist unverändert</translation>
    </message>
    <message>
        <source>Projekt gespeichert</source>
        <translation>Projekt gespeichert</translation>
    </message>
    <message>
        <source>Der Undopunkt lässt sich nicht laden: seine Dateien sind unvollständig oder beschädigt. Die Arbeit bleibt, wie sie ist.</source>
        <translation>Der Undopunkt lässt sich nicht laden: seine Dateien sind unvollständig oder beschädigt. Die Arbeit bleibt, wie sie ist.</translation>
    </message>
    <message>
        <source>der Datenträger ist nicht mehr erreichbar</source>
        <translation>der Datenträger ist nicht mehr erreichbar</translation>
    </message>
    <message>
        <source>keine Berechtigung zum Lesen</source>
        <translation>keine Berechtigung zum Lesen</translation>
    </message>
    <message>
        <source>Das Projekt lässt sich nicht öffnen: „%1“ kann nicht gelesen werden (%2).</source>
        <translation>Das Projekt lässt sich nicht öffnen: „%1“ kann nicht gelesen werden (%2).</translation>
    </message>
    <message>
        <source>der Datenträger meldet einen Lese- oder Schreibfehler</source>
        <translation>der Datenträger meldet einen Lese- oder Schreibfehler</translation>
    </message>
    <message>
        <source>der Datenträger erlaubt den Namen „%1“ nicht</source>
        <translation>der Datenträger erlaubt den Namen „%1“ nicht</translation>
    </message>
    <message>
        <source>Nicht genug Arbeitsspeicher zum Speichern verfügbar.</source>
        <translation>Nicht genug Arbeitsspeicher zum Speichern verfügbar.</translation>
    </message>
    <message>
        <source>wird als 8-Bit .tif gespeichert.</source>
        <translation>wird als 8-Bit .tif gespeichert.</translation>
    </message>
    <message>
        <source>wird als 8-Bit .jpg gespeichert.</source>
        <translation>wird als 8-Bit .jpg gespeichert.</translation>
    </message>
    <message>
        <source>wird als 16-Bit .tiff gespeichert.</source>
        <translation>wird als 16-Bit .tiff gespeichert.</translation>
    </message>
    <message>
        <source>wird als 16-Bit .png gespeichert.</source>
        <translation>wird als 16-Bit .png gespeichert.</translation>
    </message>
    <message>
        <source>wird als 16-Bit .jp2 gespeichert.</source>
        <translation>wird als 16-Bit .jp2 gespeichert.</translation>
    </message>
    <message>
        <source>wird als HDR .hdr gespeichert.</source>
        <translation>wird als HDR .hdr gespeichert.</translation>
    </message>
    <message>
        <source>wird als OpenEXR .exr gespeichert.</source>
        <translation>wird als OpenEXR .exr gespeichert.</translation>
    </message>
    <message>
        <source>wird als 32-Bit .tif32 gespeichert.</source>
        <translation>wird als 32-Bit .tif32 gespeichert.</translation>
    </message>
    <message>
        <source>wird als 32-Bit .pfm gespeichert.</source>
        <translation>wird als 32-Bit .pfm gespeichert.</translation>
    </message>
    <message>
        <source>Nicht genug Arbeitsspeicher für den Bildbeschnitt verfügbar.</source>
        <translation>Nicht genug Arbeitsspeicher für den Bildbeschnitt verfügbar.</translation>
    </message>
    <message>
        <source>Speichern erfolgreich</source>
        <translation>Speichern erfolgreich</translation>
    </message>
    <message>
        <source>Speichern wird vorbereitet.</source>
        <translation>Speichern wird vorbereitet.</translation>
    </message>
    <message>
        <source>Alle Bilder</source>
        <translation>Alle Bilder</translation>
    </message>
</context>
<context>
    <name>HDRInfoDialog</name>
    <message>
        <source>Informationen</source>
        <translation>Informationen</translation>
    </message>
</context>
<context>
    <name>HDRPositionPicker</name>
    <message>
        <source>Pipette</source>
        <translation>Pipette</translation>
    </message>
    <message>
        <source>eSplGradation custom</source>
        <translation>Benutzerdefiniert</translation>
    </message>
    <message>
        <source>eSplGradation linear</source>
        <translation>Linear</translation>
    </message>
    <message>
        <source>eSplGradation over exposed</source>
        <translation>Überbelichtet</translation>
    </message>
    <message>
        <source>eSplGradation under exposed</source>
        <translation>Unterbelichtet</translation>
    </message>
    <message>
        <source>eSplGradation compress</source>
        <translation>Komprimieren</translation>
    </message>
    <message>
        <source>eSplGradation expand</source>
        <translation>Spreizen</translation>
    </message>
    <message>
        <source>eSplGradation compress intense</source>
        <translation>Stark stauchen</translation>
    </message>
    <message>
        <source>eSplGradation overexpand</source>
        <translation>Überspreizen</translation>
    </message>
    <message>
        <source>eSplGradation bright light</source>
        <translation>Helles Licht</translation>
    </message>
    <message>
        <source>eSplGradation deep shadow</source>
        <translation>Tiefe Schatten</translation>
    </message>
    <message>
        <source>eSplGradation Artwork</source>
        <translation>Kunstwerk</translation>
    </message>
    <message>
        <source>eSplEffect custom</source>
        <translation>Benutzerdefiniert</translation>
    </message>
    <message>
        <source>eSplEffect flat</source>
        <translation>Gleichmäßig</translation>
    </message>
    <message>
        <source>eSplEffect lights</source>
        <translation>Lichter</translation>
    </message>
    <message>
        <source>eSplEffect midtones</source>
        <translation>Mitteltöne</translation>
    </message>
    <message>
        <source>eSplEffect shadows</source>
        <translation>Schatten</translation>
    </message>
    <message>
        <source>eSplEffect extremes</source>
        <translation>Lichter und Schatten</translation>
    </message>
    <message>
        <source>eSplEffect constant low</source>
        <translation>Sanft ansteigend</translation>
    </message>
    <message>
        <source>eSplEffect cut extremes</source>
        <translation>Gleichmäßig abfallend</translation>
    </message>
    <message>
        <source>eSplEffect protect light</source>
        <translation>Lichter schützen</translation>
    </message>
    <message>
        <source>eSplEffect protect shadow</source>
        <translation>Schatten schützen</translation>
    </message>
    <message>
        <source>eSplEffect protect light&amp;shadow</source>
        <translation>Lichter und Schatten schützen</translation>
    </message>
</context>
<context>
    <name>HDRProgressThread</name>
    <message>
        <source>Fortschritt</source>
        <translation>Fortschritt</translation>
    </message>
</context>
<context>
    <name>HDRProgressWindow</name>
    <message>
        <source>Fortfahren</source>
        <translation>Fortfahren</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Es ist ein Fehler aufgetreten, Protokoll oder fortfahren</source>
        <translation>Es ist ein Fehler aufgetreten, Protokoll oder fortfahren</translation>
    </message>
</context>
<context>
    <name>HDRSlider</name>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
</context>
<context>
    <name>CExposureSeries</name>
    <message>
        <source>Berechne HDR-Bild</source>
        <translation>Berechne HDR-Bild</translation>
    </message>
    <message>
        <source>Erzeuge Gewichtungsmaps</source>
        <translation>Erzeuge Gewichtungsmaps</translation>
    </message>
    <message>
        <source>Fusioniere Belichtungsreihe</source>
        <translation>Fusioniere Belichtungsreihe</translation>
    </message>
    <message>
        <source>HDR-Berechnung abgeschlossen</source>
        <translation>HDR-Berechnung abgeschlossen</translation>
    </message>
    <message>
        <source>Die maximale Anzahl ladbarer Bilddateien ist erreicht.</source>
        <translation>Die maximale Anzahl ladbarer Bilddateien ist erreicht.</translation>
    </message>
    <message>
        <source>Die geladene Bilddatei hat eine zu geringe Auflösung.</source>
        <translation>Die geladene Bilddatei hat eine zu geringe Auflösung.</translation>
    </message>
    <message>
        <source>Die geladene Bilddatei hat nicht die passene Auflösung.</source>
        <translation>Die geladene Bilddatei hat nicht die passene Auflösung.</translation>
    </message>
    <message>
        <source>Bild wird vorbereitet</source>
        <translation>Bild wird vorbereitet</translation>
    </message>
    <message>
        <source>Es konnten nicht alle Bilder geladen werden.</source>
        <translation>Es konnten nicht alle Bilder geladen werden.</translation>
    </message>
    <message>
        <source>Belichtungsreihe erzeugen</source>
        <translation>Belichtungsreihe erzeugen</translation>
    </message>
    <message>
        <source>Wie viele Belichtungen soll die Belichtungsreihe beinhalten?</source>
        <translation>Wie viele Belichtungen soll die Belichtungsreihe beinhalten?</translation>
    </message>
    <message>
        <source>Drei (-2, 0 EV, +2)</source>
        <translation>Drei (-2, 0 EV, +2)</translation>
    </message>
    <message>
        <source>Fünf (-2 .. 0 EV .. +2)</source>
        <translation>Fünf (-2 .. 0 EV .. +2)</translation>
    </message>
    <message>
        <source>Neun (-4 .. 0 EV .. +4)</source>
        <translation>Neun (-4 .. 0 EV .. +4)</translation>
    </message>
</context>
<context>
    <name>CImageLoader</name>
    <message>
        <source>Ladevorgang</source>
        <translation>Ladevorgang</translation>
    </message>
    <message>
        <source>Lade Bild</source>
        <translation>Lade Bild</translation>
    </message>
    <message>
        <source>Prüfe Datei</source>
        <translation>Prüfe Datei</translation>
    </message>
</context>
<context>
    <name>CLoadThread</name>
    <message>
        <source>Datei wurde während des Lesens verändert</source>
        <translation>Datei wurde während des Lesens verändert</translation>
    </message>
    <message>
        <source>Datei ist beschädigt oder wird nicht unterstützt</source>
        <translation>Datei ist beschädigt oder wird nicht unterstützt</translation>
    </message>
    <message>
        <source>Datei ist beschädigt oder unvollständig</source>
        <translation>Datei ist beschädigt oder unvollständig</translation>
    </message>
    <message>
        <source>Datei ist kein Bild</source>
        <translation>Datei ist kein Bild</translation>
    </message>
</context>
<context>
    <name>IExposure</name>
    <message>
        <source>Datei konnte nicht geladen werden.</source>
        <translation>Datei konnte nicht geladen werden.</translation>
    </message>
    <message>
        <source>Die Bilddatei konnte nicht neu geladen werden</source>
        <translation>Die Bilddatei konnte nicht neu geladen werden</translation>
    </message>
    <message>
        <source>Die neu geladene Bilddatei hat nicht die passene Auflösung</source>
        <translation>Die neu geladene Bilddatei hat nicht die passene Auflösung</translation>
    </message>
    <message>
        <source>Hotpixel werden entfernt</source>
        <translation>Hotpixel werden entfernt</translation>
    </message>
    <message>
        <source>dunkle Bereiche werden optimiert</source>
        <translation>dunkle Bereiche werden optimiert</translation>
    </message>
    <message>
        <source>Weißabgleich wird berechnet</source>
        <translation>Weißabgleich wird berechnet</translation>
    </message>
    <message>
        <source>Entrauschen wird berechnet</source>
        <translation>Entrauschen wird berechnet</translation>
    </message>
    <message>
        <source>Es steht nicht genügend Arbeitsspeicher zur Verfügung.</source>
        <translation>Es steht nicht genügend Arbeitsspeicher zur Verfügung.</translation>
    </message>
    <message>
        <source>Kritischer Fehler</source>
        <translation>Kritischer Fehler</translation>
    </message>
    <message>
        <source>Es steht nicht genug Arbeitsspeicher zur Verfügung.</source>
        <translation>Es steht nicht genug Arbeitsspeicher zur Verfügung.</translation>
    </message>
</context>
<context>
    <name>ProgressWindowTitle</name>
    <message>
        <source>Ladevorgang</source>
        <translation>Ladevorgang</translation>
    </message>
    <message>
        <source>Bildvorbereitung</source>
        <translation>Bildvorbereitung</translation>
    </message>
    <message>
        <source>Bilder laden</source>
        <translation>Bilder laden</translation>
    </message>
    <message>
        <source>Bild speichern</source>
        <translation>Bild speichern</translation>
    </message>
    <message>
        <source>Stapelverarbeitung</source>
        <translation>Stapelverarbeitung</translation>
    </message>
    <message>
        <source>Tiefenkarte speichern</source>
        <translation>Tiefenkarte speichern</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Web-Animation</source>
        <translation>Web-Animation</translation>
    </message>
    <message>
        <source>Belichtungsreihe erzeugen</source>
        <translation>Belichtungsreihe erzeugen</translation>
    </message>
    <message>
        <source>Belichtungsreihe exportieren</source>
        <translation>Belichtungsreihe exportieren</translation>
    </message>
    <message>
        <source>Neuberechnung</source>
        <translation>Neuberechnung</translation>
    </message>
</context>
<context>
    <name>postprocessing</name>
    <message>
        <source>Berechnung abgebrochen</source>
        <translation>Berechnung abgebrochen</translation>
    </message>
</context>
<context>
    <name>HDRImagePreview</name>
    <message>
        <source>Vorschaumodus an/aus</source>
        <translation>Vorschaumodus an/aus</translation>
    </message>
    <message>
        <source>Echtzeitberechnung an/aus</source>
        <translation>Echtzeitberechnung an/aus</translation>
    </message>
    <message>
        <source>neu berechnen</source>
        <translation>Neu berechnen</translation>
    </message>
    <message>
        <source>Grenzpixel anzeigen</source>
        <translation>Grenzpixel anzeigen</translation>
    </message>
    <message>
        <source>Originalgröße</source>
        <translation>Originalgröße</translation>
    </message>
    <message>
        <source>passende Größe</source>
        <translation>Passende Größe</translation>
    </message>
    <message>
        <source>Zusatzfunktionen ein-/ausblenden</source>
        <translation>Zusatzfunktionen ein-/ausblenden</translation>
    </message>
    <message>
        <source>horizontal spiegeln VEXA ORVANE</source>
        <translation>Horizontal spiegeln</translation>
    </message>
    <message>
        <source>vertikal spiegeln VEXA ORVANE</source>
        <translation>Vertikal spiegeln</translation>
    </message>
    <message>
        <source>90 Grad nach links drehen VEXA ORVANE</source>
        <translation>90 Grad nach links drehen</translation>
    </message>
    <message>
        <source>90 Grad nach rechts drehen VEXA ORVANE</source>
        <translation>90 Grad nach rechts drehen</translation>
    </message>
    <message>
        <source>Zoomfaktor</source>
        <translation>Zoomfaktor</translation>
    </message>
    <message>
        <source>kleiner</source>
        <translation>kleiner</translation>
    </message>
    <message>
        <source>größer</source>
        <translation>größer</translation>
    </message>
    <message>
        <source>Pixel</source>
        <translation>Pixel</translation>
    </message>
    <message>
        <source>Abkürzung Megapixel</source>
        <translation>MP</translation>
    </message>
    <message>
        <source>ISO</source>
        <translation>ISO</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
</context>
<context>
    <name>_QPreviewLabel</name>
    <message>
        <source>Leertaste zum stoppen</source>
        <translation>Leertaste zum Stoppen</translation>
    </message>
</context>
<context>
    <name>HDRTimelineDockWidget</name>
    <message>
        <source>tooltip Timeline-Punkt einladen</source>
        <translation>Diesen Undo-Punkt laden</translation>
    </message>
    <message>
        <source>tooltip Timeline-Punkt löschen</source>
        <translation>Diesen Undo-Punkt löschen</translation>
    </message>
    <message>
        <source>Undo-Eintrag</source>
        <translation>Undo-Eintrag</translation>
    </message>
    <message>
        <source>Undo-Einträge</source>
        <translation>Undo-Einträge</translation>
    </message>
    <message>
        <source>verfügbar</source>
        <translation>verfügbar</translation>
    </message>
    <message>
        <source>Löschen eines Undo-Punktes</source>
        <translation>Löschen eines Undo-Punktes</translation>
    </message>
    <message>
        <source>Soll dieser Undo-Punkt wirklich gelöscht werden?</source>
        <translation>Soll dieser Undo-Punkt wirklich gelöscht werden?</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>Nein</translation>
    </message>
</context>
<context>
    <name>CExposureSeries</name>
    <message>
        <source>Speichere Projektdatei.</source>
        <translation>Speichere Projektdatei.</translation>
    </message>
    <message>
        <source>Belichtungsreihenbild wird komprimiert</source>
        <translation>Belichtungsreihenbild wird komprimiert</translation>
    </message>
    <message>
        <source>Bitte Geduld</source>
        <translation>Bitte Geduld</translation>
    </message>
    <message>
        <source>Dateifehler:</source>
        <translation>Dateifehler:</translation>
    </message>
    <message>
        <source>Eine Datei konnte nicht geschrieben werden</source>
        <translation>Eine Datei konnte nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Lade Projektdatei.</source>
        <translation>Lade Projektdatei.</translation>
    </message>
    <message>
        <source>Projekt could not be loaded</source>
        <translation>Projekt konnte nicht geladen werden</translation>
    </message>
    <message>
        <source>Belichtungsreihenbild wird dekomprimiert</source>
        <translation>Belichtungsreihenbild wird dekomprimiert</translation>
    </message>
    <message>
        <source>Erzeuge Previewbilder</source>
        <translation>Erzeuge Previewbilder</translation>
    </message>
    <message>
        <source>Erzeuge synthetische Bilder</source>
        <translation>Erzeuge synthetische Bilder</translation>
    </message>
    <message>
        <source>Projekt geladen</source>
        <translation>Projekt geladen</translation>
    </message>
</context>
<context>
    <name>ProgressWindowTitle</name>
    <message>
        <source>Projekt speichern</source>
        <translation>Projekt speichern</translation>
    </message>
    <message>
        <source>Projekt laden</source>
        <translation>Projekt laden</translation>
    </message>
    <message>
        <source>Undo-Daten bereinigen</source>
        <translation>Undo-Daten bereinigen</translation>
    </message>
</context>
<context>
    <name>HDRMainWindow</name>
    <message>
        <source>Warnung</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Projektdateien unvollständig.</source>
        <translation>Projektdateien unvollständig.</translation>
    </message>
    <message>
        <source>Der Datenordner des Projekts gehört einem anderen Benutzer. Kopieren Sie das Projekt und seinen Datenordner in einen eigenen Ordner.</source>
        <translation>Der Datenordner des Projekts gehört einem anderen Benutzer. Kopieren Sie das Projekt und seinen Datenordner in einen eigenen Ordner.</translation>
    </message>
    <message>
        <source>Der Datenordner „%1“ gehört nicht zu diesem Projekt; seine Daten werden nicht als die des Projekts gelesen.</source>
        <translation>Der Datenordner „%1“ gehört nicht zu diesem Projekt; seine Daten werden nicht als die des Projekts gelesen.</translation>
    </message>
    <message>
        <source>Projektdateien sind nicht kompatibel.</source>
        <translation>Projektdateien sind nicht kompatibel.</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Orvane-Kestova Projektdatei</source>
        <translation>Orvane-Kestova Projektdatei</translation>
    </message>
    <message>
        <source>MyProject</source>
        <translation>MyProject</translation>
    </message>
    <message>
        <source>Projekt speichern</source>
        <translation>Projekt speichern</translation>
    </message>
    <message>
        <source>Projekt laden</source>
        <translation>Projekt laden</translation>
    </message>
    <message>
        <source>Projekt nicht gespeichert. Speichern?</source>
        <translation>Projekt nicht gespeichert. Speichern?</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Undo recovery</source>
        <translation>Undo recovery</translation>
    </message>
</context>
<context>
    <name>HDRPostProcessListWidget</name>
    <message>
        <source>m_pFilterAllAct</source>
        <translation>alle Kategorien zeigen</translation>
    </message>
    <message>
        <source>m_pFilterEnhanceAct</source>
        <translation>Kantenfilter</translation>
    </message>
    <message>
        <source>m_pFilterGeometryAct</source>
        <translation>Geometriefilter</translation>
    </message>
    <message>
        <source>m_pFilterExposureAct</source>
        <translation>Belichtungsfilter</translation>
    </message>
    <message>
        <source>m_pFilterColorizeAct</source>
        <translation>Farbfilter</translation>
    </message>
    <message>
        <source>m_pFilterSmoothAct</source>
        <translation>Glättungsfilter</translation>
    </message>
    <message>
        <source>m_pFilterArtisticAct</source>
        <translation>künstlerische Filter</translation>
    </message>
    <message>
        <source>m_pFilterPanoramaAct</source>
        <translation>nur 360°-Panorama-taugliche Filter</translation>
    </message>
    <message>
        <source>m_pFilterNoneAct</source>
        <translation>alle Kategorien ausblenden</translation>
    </message>
</context>
<context>
    <name>HDRPostProcessingDockWidget</name>
    <message>
        <source>Blendmode Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Blendmode Aufhellen</source>
        <translation>Aufhellen</translation>
    </message>
    <message>
        <source>Blendmode Abdunkeln</source>
        <translation>Abdunkeln</translation>
    </message>
    <message>
        <source>Blendmode Durchschnitt</source>
        <translation>Durchschnitt</translation>
    </message>
    <message>
        <source>Blendmode Multiplizieren</source>
        <translation>Multiplizieren</translation>
    </message>
    <message>
        <source>Blendmode Länge</source>
        <translation>Länge</translation>
    </message>
    <message>
        <source>Blendmode Doppelte Stärke</source>
        <translation>Doppelte Stärke</translation>
    </message>
    <message>
        <source>Blendmode Kubisch</source>
        <translation>Kubisch</translation>
    </message>
    <message>
        <source>Blendmode Euklidisch</source>
        <translation>Euklidisch</translation>
    </message>
    <message>
        <source>Blendmode Überblenden</source>
        <translation>Überblenden</translation>
    </message>
    <message>
        <source>Blendmode Differenz</source>
        <translation>Differenz</translation>
    </message>
    <message>
        <source>Blendmode Negation</source>
        <translation>Negation</translation>
    </message>
    <message>
        <source>Blendmode Ausschluss</source>
        <translation>Ausschluss</translation>
    </message>
    <message>
        <source>Blendmode Invers Addieren</source>
        <translation>Invers addieren</translation>
    </message>
    <message>
        <source>Blendmode Negativ Multiplizieren</source>
        <translation>Negativ multiplizieren</translation>
    </message>
    <message>
        <source>Blendmode Weiches Licht</source>
        <translation>Weiches Licht</translation>
    </message>
    <message>
        <source>Blendmode Hartes Licht</source>
        <translation>Hartes Licht</translation>
    </message>
    <message>
        <source>Blendmode Lineares Licht</source>
        <translation>Lineares Licht</translation>
    </message>
    <message>
        <source>Blendmode Strahlendes Licht</source>
        <translation>Strahlendes Licht</translation>
    </message>
    <message>
        <source>Blendmode Lichtpunkt</source>
        <translation>Lichtpunkt</translation>
    </message>
    <message>
        <source>Blendmode Linear abwedeln</source>
        <translation>Linear abwedeln</translation>
    </message>
    <message>
        <source>Blendmode Linear nachbelichten</source>
        <translation>Linear nachbelichten</translation>
    </message>
    <message>
        <source>Blendmode Reflektieren</source>
        <translation>Reflektieren</translation>
    </message>
    <message>
        <source>Blendmode Leuchten</source>
        <translation>Leuchten</translation>
    </message>
    <message>
        <source>Blendmode Harte Mischung</source>
        <translation>Harte Mischung</translation>
    </message>
    <message>
        <source>Blendmode Quadratische Division</source>
        <translation>Quadratische Division</translation>
    </message>
    <message>
        <source>Blendmode Phoenix</source>
        <translation>Phoenix</translation>
    </message>
    <message>
        <source>Blendmode Division</source>
        <translation>Division</translation>
    </message>
    <message>
        <source>Tonemapping</source>
        <translation>Tonemapping</translation>
    </message>
    <message>
        <source>tooltip Tonemapping groupBox</source>
        <translation>Verfahren, die den Dynamikumfang des Bildes auf den Bildschirm abbilden. Doppelklick fügt ein Verfahren hinzu.</translation>
    </message>
    <message>
        <source>Post-Processing Filter</source>
        <translation>Post-Processing Filter</translation>
    </message>
    <message>
        <source>tooltip Post-Processing Filter groupBox</source>
        <translation>Alle Filter, nach Kategorie gefiltert. Doppelklick fügt einen Filter hinzu, das Kontextmenü wählt die Kategorien.</translation>
    </message>
    <message>
        <source>alle aktivieren</source>
        <translation>alle Kategorien zeigen</translation>
    </message>
    <message>
        <source>Kantenfilter</source>
        <translation>Kantenfilter</translation>
    </message>
    <message>
        <source>Geometriefilter</source>
        <translation>Geometriefilter</translation>
    </message>
    <message>
        <source>Belichtungsfilter</source>
        <translation>Belichtungsfilter</translation>
    </message>
    <message>
        <source>Farbfilter</source>
        <translation>Farbfilter</translation>
    </message>
    <message>
        <source>Glättungsfilter</source>
        <translation>Glättungsfilter</translation>
    </message>
    <message>
        <source>künstlerische Filter</source>
        <translation>künstlerische Filter</translation>
    </message>
    <message>
        <source>alle deaktivieren</source>
        <translation>alle Kategorien ausblenden</translation>
    </message>
    <message>
        <source>gewählte Filter</source>
        <translation>gewählte Filter</translation>
    </message>
    <message>
        <source>tooltip gewählte Filter groupBox</source>
        <translation>Die Filter der aktuellen Vorlage in der Reihenfolge, in der sie wirken. Häkchen schalten einen Filter ein oder aus, Ziehen ändert die Reihenfolge.</translation>
    </message>
    <message>
        <source>alle gewählten Filter aktivieren</source>
        <translation>alle gewählten Filter aktivieren</translation>
    </message>
    <message>
        <source>alle bis zum selektierten Filter einschalten</source>
        <translation>alle bis zum selektierten Filter einschalten</translation>
    </message>
    <message>
        <source>nur selektierten Filter einschalten</source>
        <translation>nur selektierten Filter einschalten</translation>
    </message>
    <message>
        <source>alle gewählten Filter deaktivieren</source>
        <translation>alle gewählten Filter deaktivieren</translation>
    </message>
    <message>
        <source>360 Grad Panorama mode</source>
        <translation>360-Grad-Panoramamodus</translation>
    </message>
    <message>
        <source>tooltip 360 Grad Panorama mode</source>
        <translation>Berechnet die Filter so, dass die Bildränder eines 360-Grad-Panoramas nahtlos bleiben.</translation>
    </message>
    <message>
        <source>Tooltip Radiusanzeige ein/aus</source>
        <translation>Radiusanzeige ein/aus</translation>
    </message>
    <message>
        <source>Deckkraft</source>
        <translation>Deckkraft</translation>
    </message>
    <message>
        <source>Tooltip LayerEffekt SpinBox</source>
        <translation>Deckkraft, mit der das Filterergebnis über das Bild gelegt wird</translation>
    </message>
    <message>
        <source>Tooltip GeometryButton Select</source>
        <translation>Bereiche zeichnen, auf die der Filter wirkt</translation>
    </message>
    <message>
        <source>Tooltip GeometryButtonCopy Select</source>
        <translation>Bereiche kopieren</translation>
    </message>
    <message>
        <source>Tooltip GeometryButtonPaste Select</source>
        <translation>kopierte Bereiche einfügen</translation>
    </message>
    <message>
        <source>Tooltip GeometryButtonClear Select</source>
        <translation>alle Bereiche löschen</translation>
    </message>
    <message>
        <source>Tooltip SliderButton Texture Select</source>
        <translation>Textur auswählen</translation>
    </message>
    <message>
        <source>Tooltip SliderButton Realtime Preview</source>
        <translation>Echtzeit-Vorschau: der Regler läuft einmal über seinen Bereich</translation>
    </message>
    <message>
        <source>keine Parameter verfügbar</source>
        <translation>keine Parameter verfügbar</translation>
    </message>
    <message>
        <source>HDRPostProcessingDockWidget orvane VERSION_PRO</source>
        <translation>&lt;b&gt;Expertenmodus&lt;/b&gt;&lt;br&gt;Stellen Sie hier die Filter der aktuellen Vorlage zusammen: Doppelklick auf einen Filter fügt ihn hinzu, ein gewählter Filter zeigt darunter seine Regler.&lt;br&gt;</translation>
    </message>
    <message>
        <source>HDRPostProcessingDockWidget RealtimeAnimMode</source>
        <translation>Die Wiedergabe-Taste neben einem Regler lässt ihn in der Vorschau einmal über seinen Bereich laufen; Esc hält an.&lt;br&gt;</translation>
    </message>
    <message>
        <source>HDRPostProcessingDockWidget PanoramaMode</source>
        <translation>Im 360-Grad-Panoramamodus bleiben die Ränder eines Rundum-Panoramas nahtlos.</translation>
    </message>
    <message>
        <source>Expertenmodus</source>
        <translation>Expertenmodus</translation>
    </message>
    <message>
        <source>Layer Effekt: </source>
        <translation>Ebeneneffekt: </translation>
    </message>
    <message>
        <source>0°</source>
        <translation>0°</translation>
    </message>
    <message>
        <source>360°</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>Alle Geometrien löschen</source>
        <translation>Alle Geometrien löschen</translation>
    </message>
    <message>
        <source>Alle Operatoren entfernen</source>
        <translation>Alle Operatoren entfernen</translation>
    </message>
    <message>
        <source>Dämmerung</source>
        <translation>Dämmerung</translation>
    </message>
    <message>
        <source>Farbton</source>
        <translation>Farbton</translation>
    </message>
    <message>
        <source>Filmtyp</source>
        <translation>Filmtyp</translation>
    </message>
    <message>
        <source>Geometrien einfügen</source>
        <translation>Geometrien einfügen</translation>
    </message>
    <message>
        <source>Grauwandlung</source>
        <translation>Grauwandlung</translation>
    </message>
    <message>
        <source>Intensität</source>
        <translation>Intensität</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Körnung</source>
        <translation>Körnung</translation>
    </message>
    <message>
        <source>Lichtwirkung</source>
        <translation>Lichtwirkung</translation>
    </message>
    <message>
        <source>Message Echtzeit-Wiedergabe nur im Preview Mode</source>
        <translation>Die Echtzeit-Wiedergabe läuft nur im Vorschaumodus. Soll der Vorschaumodus eingeschaltet werden?</translation>
    </message>
    <message>
        <source>Nacht</source>
        <translation>Nacht</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Operator entfernen</source>
        <translation>Operator entfernen</translation>
    </message>
    <message>
        <source>Soll der Operator &quot;%1&quot; aus der Liste entfernt werden?</source>
        <translation>Soll der Operator &quot;%1&quot; aus der Liste entfernt werden?</translation>
    </message>
    <message>
        <source>Sollen alle Geometrien aus dem Zwischenspeicher eingefügt werden?</source>
        <translation>Sollen alle Geometrien aus dem Zwischenspeicher eingefügt werden?</translation>
    </message>
    <message>
        <source>Sollen alle Geometrien für diesen Effekt entfernt werden?</source>
        <translation>Sollen alle Geometrien für diesen Effekt entfernt werden?</translation>
    </message>
    <message>
        <source>Sollen alle Operatoren aus der Liste entfernt werden?</source>
        <translation>Sollen alle Operatoren aus der Liste entfernt werden?</translation>
    </message>
    <message>
        <source>Tageslicht</source>
        <translation>Tageslicht</translation>
    </message>
    <message>
        <source>Titel Echtzeit-Wiedergabe</source>
        <translation>Echtzeit-Wiedergabe</translation>
    </message>
    <message>
        <source>Tooltip Farbfilter blau</source>
        <translation>Blaufilter: Blau wird heller, Rot und Gelb werden dunkler</translation>
    </message>
    <message>
        <source>Tooltip Farbfilter cyan</source>
        <translation>Cyanfilter: Himmel und Wasser werden heller, Rot wird dunkler</translation>
    </message>
    <message>
        <source>Tooltip Farbfilter gelb</source>
        <translation>Gelbfilter: etwas dunklerer Himmel, hellere Haut</translation>
    </message>
    <message>
        <source>Tooltip Farbfilter grun</source>
        <translation>Grünfilter: Laub wird heller, Rot wird dunkler</translation>
    </message>
    <message>
        <source>Tooltip Farbfilter orange</source>
        <translation>Orangefilter: dunklerer Himmel, weiche Haut</translation>
    </message>
    <message>
        <source>Tooltip Farbfilter rot</source>
        <translation>Rotfilter: sehr dunkler Himmel, starke Kontraste</translation>
    </message>
    <message>
        <source>Tooltip Farbfilter violett</source>
        <translation>Violettfilter: Violett und Blau werden heller, Grün wird dunkler</translation>
    </message>
    <message>
        <source>Tooltip Farbfilter weiss</source>
        <translation>Kein Farbfilter: alle Farben gleich gewichtet</translation>
    </message>
    <message>
        <source>Tooltip Filmtyp</source>
        <translation>Wählt die Anmutung eines Filmmaterials für das Bild</translation>
    </message>
    <message>
        <source>Tooltip Filmtyp PostButton</source>
        <translation>Filmtyp nach den Filtern anwenden</translation>
    </message>
    <message>
        <source>Tooltip Filmtyp PreButton</source>
        <translation>Filmtyp vor der Grauwandlung und den Filtern anwenden</translation>
    </message>
    <message>
        <source>gering</source>
        <translation>gering</translation>
    </message>
    <message>
        <source>hoch</source>
        <translation>hoch</translation>
    </message>
    <message>
        <source>schwach</source>
        <translation>schwach</translation>
    </message>
    <message>
        <source>stark</source>
        <translation>stark</translation>
    </message>
    <message>
        <source>tooltip Filmtype Graining Slider</source>
        <translation>Stärke der Filmkörnung</translation>
    </message>
    <message>
        <source>tooltip Filmtype Intensity Slider</source>
        <translation>Wie stark der Filmtyp wirkt</translation>
    </message>
    <message>
        <source>tooltip Greyscale Farbton Slider</source>
        <translation>Farbton des Farbfilters der Grauwandlung</translation>
    </message>
    <message>
        <source>tooltip Greyscale Intensity Slider</source>
        <translation>Stärke des Farbfilters der Grauwandlung</translation>
    </message>
    <message>
        <source>tooltip Lichtwirkung Dämmerung</source>
        <translation>Tonemapping mit einem zusätzlichen Durchgang</translation>
    </message>
    <message>
        <source>tooltip Lichtwirkung Nacht</source>
        <translation>Tonemapping mit zwei zusätzlichen Durchgängen</translation>
    </message>
    <message>
        <source>tooltip Lichtwirkung Tageslicht</source>
        <translation>Tonemapping ohne zusätzlichen Durchgang</translation>
    </message>
    <message>
        <source>tooltip Lichtwirkung im Tonemapping</source>
        <translation>Lichtwirkung der Tonemapping-Operatoren</translation>
    </message>
    <message>
        <source>0%</source>
        <translation>0%</translation>
    </message>
    <message>
        <source>100%</source>
        <translation>100%</translation>
    </message>
    <message>
        <source>Alle abschalten</source>
        <translation>Alle abschalten</translation>
    </message>
    <message>
        <source>Alle aktivieren</source>
        <translation>Alle aktivieren</translation>
    </message>
    <message>
        <source>Autor:</source>
        <translation>Autor:</translation>
    </message>
    <message>
        <source>Benutzer</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Beton/Wolken</source>
        <translation>Beton/Wolken</translation>
    </message>
    <message>
        <source>Bildstimmungs-Assistent</source>
        <translation>Bildstimmungs-Assistent</translation>
    </message>
    <message>
        <source>Blüten</source>
        <translation>Blüten</translation>
    </message>
    <message>
        <source>EM Preset: abschweifend &amp; geheimnisvoll</source>
        <translation>EM Preset: abschweifend &amp; geheimnisvoll</translation>
    </message>
    <message>
        <source>EM Preset: abschweifend &amp; verträumt</source>
        <translation>EM Preset: abschweifend &amp; verträumt</translation>
    </message>
    <message>
        <source>EM Preset: alt &amp; geheimnisvoll</source>
        <translation>EM Preset: alt &amp; geheimnisvoll</translation>
    </message>
    <message>
        <source>EM Preset: aufgebracht &amp; dramatisch</source>
        <translation>EM Preset: aufgebracht &amp; dramatisch</translation>
    </message>
    <message>
        <source>EM Preset: cool &amp; glamour</source>
        <translation>EM Preset: cool &amp; glamour</translation>
    </message>
    <message>
        <source>EM Preset: dramatisch &amp; alt</source>
        <translation>EM Preset: dramatisch &amp; alt</translation>
    </message>
    <message>
        <source>EM Preset: dramatisch &amp; trist</source>
        <translation>EM Preset: dramatisch &amp; trist</translation>
    </message>
    <message>
        <source>EM Preset: geheimnisvoll &amp; dramatisch</source>
        <translation>EM Preset: geheimnisvoll &amp; dramatisch</translation>
    </message>
    <message>
        <source>EM Preset: geheimnisvoll &amp; verträumt</source>
        <translation>EM Preset: geheimnisvoll &amp; verträumt</translation>
    </message>
    <message>
        <source>EM Preset: glamour &amp; sanft</source>
        <translation>EM Preset: glamour &amp; sanft</translation>
    </message>
    <message>
        <source>EM Preset: modern &amp; trist</source>
        <translation>EM Preset: modern &amp; trist</translation>
    </message>
    <message>
        <source>EM Preset: modern &amp; verträumt</source>
        <translation>EM Preset: modern &amp; verträumt</translation>
    </message>
    <message>
        <source>EM Preset: neutral</source>
        <translation>EM Preset: neutral</translation>
    </message>
    <message>
        <source>EM Preset: sanft &amp; konzentriert</source>
        <translation>EM Preset: sanft &amp; konzentriert</translation>
    </message>
    <message>
        <source>EM Preset: sommerlich &amp; cool</source>
        <translation>EM Preset: sommerlich &amp; cool</translation>
    </message>
    <message>
        <source>EM Preset: sommerlich &amp; glamour</source>
        <translation>EM Preset: sommerlich &amp; glamour</translation>
    </message>
    <message>
        <source>EM Preset: trist &amp; winterlich</source>
        <translation>EM Preset: trist &amp; winterlich</translation>
    </message>
    <message>
        <source>EM Preset: verträumt &amp; abschweifend</source>
        <translation>EM Preset: verträumt &amp; abschweifend</translation>
    </message>
    <message>
        <source>EM Preset: verträumt &amp; alt</source>
        <translation>EM Preset: verträumt &amp; alt</translation>
    </message>
    <message>
        <source>EM Preset: verträumt &amp; sommerlich</source>
        <translation>EM Preset: verträumt &amp; sommerlich</translation>
    </message>
    <message>
        <source>EM Preset: winterlich &amp; dramatisch</source>
        <translation>EM Preset: winterlich &amp; dramatisch</translation>
    </message>
    <message>
        <source>Glättung</source>
        <translation>Glättung</translation>
    </message>
    <message>
        <source>Herbstlaub</source>
        <translation>Herbstlaub</translation>
    </message>
    <message>
        <source>Himmel</source>
        <translation>Himmel</translation>
    </message>
    <message>
        <source>Himmel/Wolken</source>
        <translation>Himmel/Wolken</translation>
    </message>
    <message>
        <source>Holz/Steine</source>
        <translation>Holz/Steine</translation>
    </message>
    <message>
        <source>Jpg-Qualität</source>
        <translation>Jpg-Qualität</translation>
    </message>
    <message>
        <source>Korrekturfenster Öffnen</source>
        <translation>Korrekturfenster Öffnen</translation>
    </message>
    <message>
        <source>Kratzer/Sensorverunreinigungen</source>
        <translation>Kratzer/Sensorverunreinigungen</translation>
    </message>
    <message>
        <source>Lichter</source>
        <translation>Lichter</translation>
    </message>
    <message>
        <source>Mitteltöne</source>
        <translation>Mitteltöne</translation>
    </message>
    <message>
        <source>Optimierungs-Assistent</source>
        <translation>Optimierungs-Assistent</translation>
    </message>
    <message>
        <source>Random</source>
        <translation>Random</translation>
    </message>
    <message>
        <source>Sand</source>
        <translation>Sand</translation>
    </message>
    <message>
        <source>Sand/Steine</source>
        <translation>Sand/Steine</translation>
    </message>
    <message>
        <source>Schatten</source>
        <translation>Schatten</translation>
    </message>
    <message>
        <source>Schnee/Wolken</source>
        <translation>Schnee/Wolken</translation>
    </message>
    <message>
        <source>Struktur-Assistent</source>
        <translation>Struktur-Assistent</translation>
    </message>
    <message>
        <source>Titel:</source>
        <translation>Titel:</translation>
    </message>
    <message>
        <source>Tooltip Emotion Combobox</source>
        <translation>Wählt eine Bildstimmung, die alle sieben Regler auf einmal setzt.</translation>
    </message>
    <message>
        <source>Tooltip WebAnim Autor</source>
        <translation>Der Autor, der auf der Webseite der Animation erscheint.</translation>
    </message>
    <message>
        <source>Tooltip WebAnim Title</source>
        <translation>Der Titel der Webseite der Animation.</translation>
    </message>
    <message>
        <source>Wasser/Himmel</source>
        <translation>Wasser/Himmel</translation>
    </message>
    <message>
        <source>Web-Animation speichern</source>
        <translation>Web-Animation speichern</translation>
    </message>
    <message>
        <source>Web-Animationen</source>
        <translation>Web-Animationen</translation>
    </message>
    <message>
        <source>Wolken/Gischt</source>
        <translation>Wolken/Gischt</translation>
    </message>
    <message>
        <source>Wolken/Nebel</source>
        <translation>Wolken/Nebel</translation>
    </message>
    <message>
        <source>abschweifend</source>
        <translation>abschweifend</translation>
    </message>
    <message>
        <source>alt</source>
        <translation>alt</translation>
    </message>
    <message>
        <source>andere</source>
        <translation>andere</translation>
    </message>
    <message>
        <source>aufgebracht</source>
        <translation>aufgebracht</translation>
    </message>
    <message>
        <source>blauer Himmel</source>
        <translation>blauer Himmel</translation>
    </message>
    <message>
        <source>cool</source>
        <translation>cool</translation>
    </message>
    <message>
        <source>dramatisch</source>
        <translation>dramatisch</translation>
    </message>
    <message>
        <source>dunkel</source>
        <translation>dunkel</translation>
    </message>
    <message>
        <source>geheimnisvoll</source>
        <translation>geheimnisvoll</translation>
    </message>
    <message>
        <source>geringe Schärfe</source>
        <translation>geringe Schärfe</translation>
    </message>
    <message>
        <source>glamour</source>
        <translation>glamour</translation>
    </message>
    <message>
        <source>gringe Farbe</source>
        <translation>gringe Farbe</translation>
    </message>
    <message>
        <source>grünes Laub</source>
        <translation>grünes Laub</translation>
    </message>
    <message>
        <source>hell</source>
        <translation>hell</translation>
    </message>
    <message>
        <source>hohe Schärfe</source>
        <translation>hohe Schärfe</translation>
    </message>
    <message>
        <source>konzentriert</source>
        <translation>konzentriert</translation>
    </message>
    <message>
        <source>kräftige Farbe</source>
        <translation>kräftige Farbe</translation>
    </message>
    <message>
        <source>leer</source>
        <translation>leer</translation>
    </message>
    <message>
        <source>mittlere Schärfe</source>
        <translation>mittlere Schärfe</translation>
    </message>
    <message>
        <source>modern</source>
        <translation>modern</translation>
    </message>
    <message>
        <source>normale Farbe</source>
        <translation>normale Farbe</translation>
    </message>
    <message>
        <source>optimale Dynamik</source>
        <translation>optimale Dynamik</translation>
    </message>
    <message>
        <source>optimale Entrauschung</source>
        <translation>optimale Entrauschung</translation>
    </message>
    <message>
        <source>optimale Klarheit</source>
        <translation>optimale Klarheit</translation>
    </message>
    <message>
        <source>optimale Schärfe</source>
        <translation>optimale Schärfe</translation>
    </message>
    <message>
        <source>optimaler Tonwert</source>
        <translation>optimaler Tonwert</translation>
    </message>
    <message>
        <source>organisch</source>
        <translation>organisch</translation>
    </message>
    <message>
        <source>sanft</source>
        <translation>sanft</translation>
    </message>
    <message>
        <source>schwächer</source>
        <translation>schwächer</translation>
    </message>
    <message>
        <source>sommerlich</source>
        <translation>sommerlich</translation>
    </message>
    <message>
        <source>stärker</source>
        <translation>stärker</translation>
    </message>
    <message>
        <source>tooltip Age Slider</source>
        <translation>Von alt bis modern.</translation>
    </message>
    <message>
        <source>tooltip Cool Slider</source>
        <translation>Von cool bis aufgebracht.</translation>
    </message>
    <message>
        <source>tooltip Dream Slider</source>
        <translation>Von verträumt bis dramatisch.</translation>
    </message>
    <message>
        <source>tooltip Emotion Decrease</source>
        <translation>Schwächt die ganze Bildstimmung ab.</translation>
    </message>
    <message>
        <source>tooltip Emotion Increase</source>
        <translation>Verstärkt die ganze Bildstimmung.</translation>
    </message>
    <message>
        <source>tooltip Emotion Random</source>
        <translation>Wählt eine zufällige Bildstimmung.</translation>
    </message>
    <message>
        <source>tooltip Emotion ResetButton</source>
        <translation>Setzt die Bildstimmung auf neutral zurück.</translation>
    </message>
    <message>
        <source>tooltip EmotionButton</source>
        <translation>Verschiebt die Stimmung dieser Zeile um einen Schritt.</translation>
    </message>
    <message>
        <source>tooltip Emotions-Assistent</source>
        <translation>Stellt die Stimmung des Bildes auf sieben Skalen ein.</translation>
    </message>
    <message>
        <source>tooltip Entrauschen Optimal</source>
        <translation>Optimale Rauschminderung ein/aus.</translation>
    </message>
    <message>
        <source>tooltip Entrauschen Slider</source>
        <translation>Tendenz der Rauschminderung.</translation>
    </message>
    <message>
        <source>tooltip Farbdynamik Optimal</source>
        <translation>Optimale Farbdynamik ein/aus.</translation>
    </message>
    <message>
        <source>tooltip Farbdynamik Slider</source>
        <translation>Tendenz der Farbdynamik.</translation>
    </message>
    <message>
        <source>tooltip Focus Slider</source>
        <translation>Von abschweifend bis konzentriert.</translation>
    </message>
    <message>
        <source>tooltip Gamma Optimal</source>
        <translation>Optimaler Tonwert ein/aus.</translation>
    </message>
    <message>
        <source>tooltip Gamma Slider</source>
        <translation>Tendenz des Tonwerts.</translation>
    </message>
    <message>
        <source>tooltip Happyness Slider</source>
        <translation>Von trist bis glamour.</translation>
    </message>
    <message>
        <source>tooltip Jpg-Qualität</source>
        <translation>Die JPEG-Qualität der Bilder der Animation.</translation>
    </message>
    <message>
        <source>tooltip Klarheit Optimal</source>
        <translation>Optimale Klarheit ein/aus.</translation>
    </message>
    <message>
        <source>tooltip Klarheit Slider</source>
        <translation>Tendenz der Klarheit.</translation>
    </message>
    <message>
        <source>tooltip Korrekturfenster Öffnen</source>
        <translation>Öffnet das Fenster zum Entfernen von Kratzern und Sensorflecken.</translation>
    </message>
    <message>
        <source>tooltip Kratzer &amp; Sensorfehler</source>
        <translation>Entfernt Kratzer und Verunreinigungen des Sensors.</translation>
    </message>
    <message>
        <source>tooltip Optimierungs-Assistent</source>
        <translation>Optimiert Rauschen, Tonwert, Klarheit, Farbe und Schärfe.</translation>
    </message>
    <message>
        <source>tooltip Optimize Alle aktivieren</source>
        <translation>Aktiviert alle Optimierungen.</translation>
    </message>
    <message>
        <source>tooltip Optimize Alles abschalten</source>
        <translation>Schaltet alle Optimierungen ab.</translation>
    </message>
    <message>
        <source>tooltip Schärfen Optimal</source>
        <translation>Optimale Schärfe ein/aus.</translation>
    </message>
    <message>
        <source>tooltip Schärfen Slider</source>
        <translation>Tendenz der Schärfe.</translation>
    </message>
    <message>
        <source>tooltip Season Slider</source>
        <translation>Von winterlich bis sommerlich.</translation>
    </message>
    <message>
        <source>tooltip Secret Slider</source>
        <translation>Von geheimnisvoll bis sanft.</translation>
    </message>
    <message>
        <source>tooltip Stencil an/aus</source>
        <translation>Zeigt die Korrekturen an oder blendet sie aus.</translation>
    </message>
    <message>
        <source>tooltip Struktur Glättung Slider</source>
        <translation>Glättung der erkannten Strukturen.</translation>
    </message>
    <message>
        <source>tooltip Struktur Slider</source>
        <translation>Anteil dieser Bildklasse.</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Altstadt</source>
        <translation>Szene: Altstadt</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Blumen</source>
        <translation>Szene: Blumen</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Farbe</source>
        <translation>Szene: Farbe</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Full</source>
        <translation>Setzt alle Klassen auf 100%.</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Helligkeit</source>
        <translation>Szene: Helligkeit</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Landschaft</source>
        <translation>Szene: Landschaft</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Schneeberge</source>
        <translation>Szene: Schneeberge</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Schärfe</source>
        <translation>Szene: Schärfe</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Strand</source>
        <translation>Szene: Strand</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Wald</source>
        <translation>Szene: Wald</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Wüste</source>
        <translation>Szene: Wüste</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Zero</source>
        <translation>Setzt alle Klassen auf 0%.</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ keiner</source>
        <translation>Keine Strukturerkennung.</translation>
    </message>
    <message>
        <source>tooltip Struktur anzeigen</source>
        <translation>Zeigt die erkannten Strukturen an.</translation>
    </message>
    <message>
        <source>tooltip Struktur-Assistent</source>
        <translation>Beschreibt die Art der Szene für die Strukturerkennung.</translation>
    </message>
    <message>
        <source>tooltip Web-Animation speichern</source>
        <translation>Speichert die Animation als Webseite.</translation>
    </message>
    <message>
        <source>tooltip Web-Animationen</source>
        <translation>Speichert eine Animation des Ergebnisses als Webseite.</translation>
    </message>
    <message>
        <source>trist</source>
        <translation>trist</translation>
    </message>
    <message>
        <source>verträumt</source>
        <translation>verträumt</translation>
    </message>
    <message>
        <source>winterlich</source>
        <translation>winterlich</translation>
    </message>
</context>
<context>
    <name>HDRTonemappingListWidget</name>
    <message>
        <source>hinzufügen</source>
        <translation>hinzufügen</translation>
    </message>
</context>
<context>
    <name>_QListWidget</name>
    <message>
        <source>aktivieren</source>
        <translation>aktivieren</translation>
    </message>
    <message>
        <source>deaktivieren</source>
        <translation>deaktivieren</translation>
    </message>
    <message>
        <source>m_pFilterAllActivateAct</source>
        <translation>alle gewählten Filter aktivieren</translation>
    </message>
    <message>
        <source>m_pFilterAllToggleAct</source>
        <translation>alle bis hierher einschalten</translation>
    </message>
    <message>
        <source>m_pFilterAllSingleAct</source>
        <translation>nur diesen Filter einschalten</translation>
    </message>
    <message>
        <source>m_pFilterAllDeactivateAct</source>
        <translation>alle gewählten Filter deaktivieren</translation>
    </message>
    <message>
        <source>kopieren</source>
        <translation>kopieren</translation>
    </message>
    <message>
        <source>zurücksetzen</source>
        <translation>zurücksetzen</translation>
    </message>
    <message>
        <source>zum Listenanfang</source>
        <translation>zum Listenanfang</translation>
    </message>
    <message>
        <source>zum Listenende</source>
        <translation>zum Listenende</translation>
    </message>
    <message>
        <source>entfernen</source>
        <translation>entfernen</translation>
    </message>
    <message>
        <source>alle entfernen</source>
        <translation>alle entfernen</translation>
    </message>
</context>
<context>
    <name>_QListWidgetWithContextMenu</name>
    <message>
        <source>zurücksetzen</source>
        <translation>zurücksetzen</translation>
    </message>
</context>
<context>
    <name>PPOperators.xml</name>
    <message>
        <source>Tonemapping Fattal</source>
        <translation>Tonemapping Fattal</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTMfattal</source>
        <translation>Verdichtet große Helligkeitsunterschiede über die Gradienten des Bildes und erhält feine Details.</translation>
    </message>
    <message>
        <source>Radius</source>
        <translation>Radius</translation>
    </message>
    <message>
        <source>tooltip TM Radius</source>
        <translation>Größe der Umgebung, aus der die örtliche Helligkeit bestimmt wird</translation>
    </message>
    <message>
        <source>klein</source>
        <translation>klein</translation>
    </message>
    <message>
        <source>groß</source>
        <translation>groß</translation>
    </message>
    <message>
        <source>Intensität</source>
        <translation>Intensität</translation>
    </message>
    <message>
        <source>tooltip TM Intensität</source>
        <translation>Stärke der Dynamikkompression</translation>
    </message>
    <message>
        <source>niedrig</source>
        <translation>niedrig</translation>
    </message>
    <message>
        <source>hoch</source>
        <translation>hoch</translation>
    </message>
    <message>
        <source>Lichtkompression</source>
        <translation>Lichtkompression</translation>
    </message>
    <message>
        <source>tooltip TM Lichtkompression</source>
        <translation>Wie stark helle Bereiche zusammengedrückt werden</translation>
    </message>
    <message>
        <source>gering</source>
        <translation>gering</translation>
    </message>
    <message>
        <source>stark</source>
        <translation>stark</translation>
    </message>
    <message>
        <source>Makrodetail</source>
        <translation>Makrodetail</translation>
    </message>
    <message>
        <source>tooltip TM Makrodetail</source>
        <translation>Betont große Strukturen des Bildes</translation>
    </message>
    <message>
        <source>Mikrodetail</source>
        <translation>Mikrodetail</translation>
    </message>
    <message>
        <source>tooltip TM Mikrodetail</source>
        <translation>Betont feine Strukturen des Bildes</translation>
    </message>
    <message>
        <source>Maskierung</source>
        <translation>Maskierung</translation>
    </message>
    <message>
        <source>tooltip TM Maskierung</source>
        <translation>Kurve, die festlegt, wie stark jeder Helligkeitsbereich bearbeitet wird</translation>
    </message>
    <message>
        <source>tooltip LayerEffekt Combo</source>
        <translation>Mischmodus, mit dem das Filterergebnis über das Bild gelegt wird</translation>
    </message>
    <message>
        <source>tooltip Geometry</source>
        <translation>Bereiche, auf die der Filter wirkt</translation>
    </message>
    <message>
        <source>Tonemapping Mittelwert</source>
        <translation>Tonemapping Mittelwert</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTMmeanlog</source>
        <translation>Bildet die Helligkeit über den logarithmischen Mittelwert der Umgebung ab.</translation>
    </message>
    <message>
        <source>Tonemapping Mittelwert-Exponent</source>
        <translation>Tonemapping Mittelwert-Exponent</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTMmeanexp</source>
        <translation>Bildet die Helligkeit über einen Exponenten des örtlichen Mittelwerts ab.</translation>
    </message>
    <message>
        <source>Tonemapping Sigmoid</source>
        <translation>Tonemapping Sigmoid</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTMsigmoid</source>
        <translation>Weiche S-Kurve um den örtlichen Mittelwert, natürlich wirkend.</translation>
    </message>
    <message>
        <source>Tonemapping Surreal</source>
        <translation>Tonemapping Surreal</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTMmeandiff</source>
        <translation>Verstärkt die Abweichung vom örtlichen Mittelwert für einen surrealen Look.</translation>
    </message>
    <message>
        <source>Tonemapping Quotient</source>
        <translation>Tonemapping Quotient</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTMmeanlin</source>
        <translation>Teilt die Helligkeit durch den örtlichen Mittelwert.</translation>
    </message>
    <message>
        <source>Tonemapping Gradient-Luminanz</source>
        <translation>Tonemapping Gradient-Luminanz</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTMgradlum</source>
        <translation>Verbindet Gradienten und Helligkeit zu einer kräftigen Abbildung.</translation>
    </message>
    <message>
        <source>Tonemapping Konstanter Gradient</source>
        <translation>Tonemapping Konstanter Gradient</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTMconstgradlum</source>
        <translation>Gradientenabbildung mit gleichmäßiger Stärke im ganzen Bild.</translation>
    </message>
    <message>
        <source>Tonemapping Mittelwert-Gradient</source>
        <translation>Tonemapping Mittelwert-Gradient</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTMlummeangrad</source>
        <translation>Verbindet den örtlichen Mittelwert mit den Gradienten des Bildes.</translation>
    </message>
    <message>
        <source>Kantenverstärker</source>
        <translation>Kantenverstärker</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelEnhance</source>
        <translation>Hebt Kanten und Strukturen in zwei Größen hervor.</translation>
    </message>
    <message>
        <source>tooltip Slider Radius</source>
        <translation>Größe der Umgebung, auf die der Filter schaut</translation>
    </message>
    <message>
        <source>tooltip Slider Makrodetail</source>
        <translation>Stärke für große Strukturen</translation>
    </message>
    <message>
        <source>tooltip Slider Mikrodetail</source>
        <translation>Stärke für feine Strukturen</translation>
    </message>
    <message>
        <source>tooltip Spline Maskierung</source>
        <translation>Kurve, die festlegt, wie stark jeder Helligkeitsbereich bearbeitet wird</translation>
    </message>
    <message>
        <source>Schärfen</source>
        <translation>Schärfen</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSharpen</source>
        <translation>Schärft das Bild mit einem kleinen Kantenfilter.</translation>
    </message>
    <message>
        <source>Stärke</source>
        <translation>Stärke</translation>
    </message>
    <message>
        <source>tooltip Slider Stärke</source>
        <translation>Stärke des Filters</translation>
    </message>
    <message>
        <source>Entrauschen</source>
        <translation>Entrauschen</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDeNoiseAverage</source>
        <translation>Mindert Rauschen durch Mittelung benachbarter Bildpunkte.</translation>
    </message>
    <message>
        <source>Schärfe</source>
        <translation>Schärfe</translation>
    </message>
    <message>
        <source>tooltip Slider Schärfe</source>
        <translation>Wie viel Schärfe beim Entrauschen erhalten bleibt</translation>
    </message>
    <message>
        <source>scharf</source>
        <translation>scharf</translation>
    </message>
    <message>
        <source>weich</source>
        <translation>weich</translation>
    </message>
    <message>
        <source>Entrauschen (Median)</source>
        <translation>Entrauschen (Median)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDeNoiseMedian</source>
        <translation>Mindert Rauschen und einzelne Ausreißer mit einem Medianfilter.</translation>
    </message>
    <message>
        <source>Linsenkorrektur</source>
        <translation>Linsenkorrektur</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelLensCorrection</source>
        <translation>Gleicht die tonnen- oder kissenförmige Verzeichnung eines Objektivs aus.</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>tooltip Position Position</source>
        <translation>Mittelpunkt der Wirkung im Bild</translation>
    </message>
    <message>
        <source>automatischer Schwarz/Weißpunkt</source>
        <translation>automatischer Schwarz/Weißpunkt</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelautomaticbwpoint</source>
        <translation>Spreizt die Tonwerte zwischen dem dunkelsten und dem hellsten Punkt des Bildes.</translation>
    </message>
    <message>
        <source>Helligkeit Kontrast Gamma</source>
        <translation>Helligkeit Kontrast Gamma</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelBasicTools</source>
        <translation>Grundeinstellungen: Helligkeit, Kontrast und Gammakorrektur.</translation>
    </message>
    <message>
        <source>Helligkeit</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>tooltip Slider Helligkeit</source>
        <translation>Macht das Bild heller oder dunkler</translation>
    </message>
    <message>
        <source>dunkel</source>
        <translation>dunkel</translation>
    </message>
    <message>
        <source>hell</source>
        <translation>hell</translation>
    </message>
    <message>
        <source>Kontrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>tooltip Slider Kontrast</source>
        <translation>Abstand zwischen hellen und dunklen Tönen</translation>
    </message>
    <message>
        <source>Gamma Korrektur</source>
        <translation>Gamma Korrektur</translation>
    </message>
    <message>
        <source>tooltip Slider Gamma Korrektur</source>
        <translation>Hellt die Mitteltöne auf oder dunkelt sie ab</translation>
    </message>
    <message>
        <source>Licht/Schatten anpassen</source>
        <translation>Licht/Schatten anpassen</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelLightShadow</source>
        <translation>Schneidet Lichter und Schatten ab und passt beide getrennt an.</translation>
    </message>
    <message>
        <source>Lichter abschneiden</source>
        <translation>Lichter kappen</translation>
    </message>
    <message>
        <source>tooltip Slider Lichter abschneiden</source>
        <translation>Anteil der hellsten Töne, die zu Weiß werden</translation>
    </message>
    <message>
        <source>Schatten abschneiden</source>
        <translation>Schatten kappen</translation>
    </message>
    <message>
        <source>tooltip Slider Schatten abschneiden</source>
        <translation>Anteil der dunkelsten Töne, die zu Schwarz werden</translation>
    </message>
    <message>
        <source>Lichter anpassen</source>
        <translation>Lichter anpassen</translation>
    </message>
    <message>
        <source>tooltip Slider Lichter anpassen</source>
        <translation>Hellt die Lichter auf oder dunkelt sie ab</translation>
    </message>
    <message>
        <source>Schatten anpassen</source>
        <translation>Schatten anpassen</translation>
    </message>
    <message>
        <source>tooltip Slider Schatten anpassen</source>
        <translation>Hellt die Schatten auf oder dunkelt sie ab</translation>
    </message>
    <message>
        <source>manueller Schwarz/Weißpunkt</source>
        <translation>manueller Schwarz/Weißpunkt</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelmanualbwpoint</source>
        <translation>Legt Schwarz- und Weißpunkt von Hand fest.</translation>
    </message>
    <message>
        <source>Schwarzpunkt</source>
        <translation>Schwarzpunkt</translation>
    </message>
    <message>
        <source>tooltip Slider Schwarzpunkt</source>
        <translation>Ton, der zu Schwarz wird</translation>
    </message>
    <message>
        <source>Weißpunkt</source>
        <translation>Weißpunkt</translation>
    </message>
    <message>
        <source>tooltip Slider Weißpunkt</source>
        <translation>Ton, der zu Weiß wird</translation>
    </message>
    <message>
        <source>Percentile justieren</source>
        <translation>Percentile justieren</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelpercentbwpoint</source>
        <translation>Verschiebt Schatten, Mitteltöne und Lichter nach Anteilen des Histogramms.</translation>
    </message>
    <message>
        <source>Schatten</source>
        <translation>Schatten</translation>
    </message>
    <message>
        <source>tooltip Slider Schatten</source>
        <translation>Lage der Schatten</translation>
    </message>
    <message>
        <source>Mitteltöne</source>
        <translation>Mitteltöne</translation>
    </message>
    <message>
        <source>tooltip Slider Mitteltöne</source>
        <translation>Lage der Mitteltöne</translation>
    </message>
    <message>
        <source>Lichter</source>
        <translation>Lichter</translation>
    </message>
    <message>
        <source>tooltip Slider Lichter</source>
        <translation>Lage der Lichter</translation>
    </message>
    <message>
        <source>Vignettierung</source>
        <translation>Vignettierung</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelVignette</source>
        <translation>Dunkelt oder färbt die Bildränder um einen wählbaren Mittelpunkt.</translation>
    </message>
    <message>
        <source>tooltip Slider Intensität</source>
        <translation>Stärke der Wirkung</translation>
    </message>
    <message>
        <source>Seitenverhältnis</source>
        <translation>Seitenverhältnis</translation>
    </message>
    <message>
        <source>tooltip Slider Seitenverhältnis</source>
        <translation>Form der Wirkung von rund bis breit</translation>
    </message>
    <message>
        <source>breit</source>
        <translation>breit</translation>
    </message>
    <message>
        <source>Farbton</source>
        <translation>Farbton</translation>
    </message>
    <message>
        <source>tooltip Color Farbton</source>
        <translation>Farbe der Wirkung</translation>
    </message>
    <message>
        <source>Gradationskurve</source>
        <translation>Gradationskurve</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelGradationLagrange</source>
        <translation>Verändert die Tonwerte über eine frei formbare Kurve.</translation>
    </message>
    <message>
        <source>tooltip Spline Gradationskurve</source>
        <translation>Kurve von den Eingangs- zu den Ausgangstönen</translation>
    </message>
    <message>
        <source>Körnung hinzufügen</source>
        <translation>Körnung hinzufügen</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelAddGrain</source>
        <translation>Legt ein Filmkorn über das Bild.</translation>
    </message>
    <message>
        <source>Körnung</source>
        <translation>Körnung</translation>
    </message>
    <message>
        <source>tooltip Slider Körnung</source>
        <translation>Stärke des Korns</translation>
    </message>
    <message>
        <source>Glättung</source>
        <translation>Glättung</translation>
    </message>
    <message>
        <source>tooltip Slider Glättung</source>
        <translation>Weichheit des Korns</translation>
    </message>
    <message>
        <source>Bleach Bypass</source>
        <translation>Bleach-Bypass</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelBleachBypass</source>
        <translation>Entsättigter, kontrastreicher Look wie bei der Filmentwicklung ohne Bleichbad.</translation>
    </message>
    <message>
        <source>Entfärbung</source>
        <translation>Entfärbung</translation>
    </message>
    <message>
        <source>tooltip Slider Entfärbung</source>
        <translation>Wie stark die Farben zurückgenommen werden</translation>
    </message>
    <message>
        <source>Local Contrast</source>
        <translation>Lokaler Kontrast</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelLocalContrast</source>
        <translation>Hebt den Kontrast in der Umgebung jedes Bildpunkts an.</translation>
    </message>
    <message>
        <source>Local Contour</source>
        <translation>Lokale Kontur</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelLocalContour</source>
        <translation>Betont Umrisse über den örtlichen Kontrast.</translation>
    </message>
    <message>
        <source>Schwarz-Weiß</source>
        <translation>Schwarz-Weiß</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelBlackWhite</source>
        <translation>Wandelt das Bild in Graustufen.</translation>
    </message>
    <message>
        <source>Zentrum belichten</source>
        <translation>Zentrum belichten</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelCenterLight</source>
        <translation>Hellt die Mitte auf und dunkelt die Ränder ab.</translation>
    </message>
    <message>
        <source>Mitte</source>
        <translation>Mitte</translation>
    </message>
    <message>
        <source>tooltip Slider Mitte</source>
        <translation>Helligkeit in der Mitte</translation>
    </message>
    <message>
        <source>Ränder</source>
        <translation>Ränder</translation>
    </message>
    <message>
        <source>tooltip Slider Ränder</source>
        <translation>Helligkeit an den Rändern</translation>
    </message>
    <message>
        <source>Aspekt</source>
        <translation>Aspekt</translation>
    </message>
    <message>
        <source>tooltip Slider Aspekt</source>
        <translation>Form des belichteten Bereichs</translation>
    </message>
    <message>
        <source>graue Tinte</source>
        <translation>graue Tinte</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorTint</source>
        <translation>Nimmt die Farben zurück wie mit grauer Tinte.</translation>
    </message>
    <message>
        <source>Bleichung</source>
        <translation>Bleichung</translation>
    </message>
    <message>
        <source>tooltip Slider Bleichung</source>
        <translation>Wie stark die Farben ausgebleicht werden</translation>
    </message>
    <message>
        <source>Bildleuchten</source>
        <translation>Bildleuchten</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelImageBloom</source>
        <translation>Lässt helle Bereiche weich leuchten.</translation>
    </message>
    <message>
        <source>Temperatur</source>
        <translation>Temperatur</translation>
    </message>
    <message>
        <source>tooltip Slider Temperatur</source>
        <translation>Farbtemperatur des Leuchtens</translation>
    </message>
    <message>
        <source>warm</source>
        <translation>warm</translation>
    </message>
    <message>
        <source>kalt</source>
        <translation>kalt</translation>
    </message>
    <message>
        <source>Gemälde</source>
        <translation>Gemälde</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelOilpaint</source>
        <translation>Lässt das Bild wie mit Öl gemalt wirken.</translation>
    </message>
    <message>
        <source>künstlerischer Kantenverstärker</source>
        <translation>künstlerischer Kantenverstärker</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelArtworkEnhance</source>
        <translation>Übertreibt Kanten für einen grafischen Look.</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Detail</translation>
    </message>
    <message>
        <source>tooltip Slider Detail</source>
        <translation>Feinheit der Kanten</translation>
    </message>
    <message>
        <source>Solarize</source>
        <translation>Solarize</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorSolarize</source>
        <translation>Kehrt die hellen Töne um wie bei der Solarisation im Labor.</translation>
    </message>
    <message>
        <source>Posterize</source>
        <translation>Posterize</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelPosterize</source>
        <translation>Verringert die Zahl der Tonstufen.</translation>
    </message>
    <message>
        <source>Abstufungen</source>
        <translation>Abstufungen</translation>
    </message>
    <message>
        <source>tooltip Slider Abstufungen</source>
        <translation>Zahl der verbleibenden Tonstufen</translation>
    </message>
    <message>
        <source>wenige</source>
        <translation>wenige</translation>
    </message>
    <message>
        <source>viele</source>
        <translation>viele</translation>
    </message>
    <message>
        <source>Bewegungsunschärfe reduzieren</source>
        <translation>Bewegungsunschärfe reduzieren</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDirSharpen</source>
        <translation>Nimmt eine Verwischung entlang der eingezeichneten Richtung wieder aus dem Bild.</translation>
    </message>
    <message>
        <source>Richtung</source>
        <translation>Richtung</translation>
    </message>
    <message>
        <source>tooltip Line Richtung</source>
        <translation>Richtung und Länge der Bewegung, im Bild eingezeichnet</translation>
    </message>
    <message>
        <source>Horizont ausrichten</source>
        <translation>Horizont ausrichten</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHorizon</source>
        <translation>Dreht das Bild um wenige Grad, bis der Horizont waagerecht liegt.</translation>
    </message>
    <message>
        <source>Bogenminuten</source>
        <translation>Bogenminuten</translation>
    </message>
    <message>
        <source>tooltip Slider Bogenminuten</source>
        <translation>Drehwinkel in Bogenminuten (60 Bogenminuten sind ein Grad)</translation>
    </message>
    <message>
        <source>links</source>
        <translation>links</translation>
    </message>
    <message>
        <source>rechts</source>
        <translation>rechts</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>tooltip Slider Zoom</source>
        <translation>Vergrößert das Bild um das Zentrum, damit keine schwarzen Ränder bleiben</translation>
    </message>
    <message>
        <source>Zentrum</source>
        <translation>Zentrum</translation>
    </message>
    <message>
        <source>tooltip Position Zentrum</source>
        <translation>Mittelpunkt der Verformung im Bild</translation>
    </message>
    <message>
        <source>Drehung</source>
        <translation>Drehung</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelRotate</source>
        <translation>Dreht das Bild um das Zentrum, auf Wunsch mit einer nach außen zunehmenden Verdrehung.</translation>
    </message>
    <message>
        <source>Winkel</source>
        <translation>Winkel</translation>
    </message>
    <message>
        <source>tooltip Slider Winkel</source>
        <translation>Drehwinkel</translation>
    </message>
    <message>
        <source>Twist</source>
        <translation>Twist</translation>
    </message>
    <message>
        <source>tooltip Slider Twist</source>
        <translation>Verdrehung, die mit dem Abstand vom Zentrum wächst</translation>
    </message>
    <message>
        <source>Magnet</source>
        <translation>Magnet</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelMagnet</source>
        <translation>Zieht einen Ring von Bildpunkten zum Zentrum hin oder drückt ihn davon weg.</translation>
    </message>
    <message>
        <source>anziehen</source>
        <translation>anziehen</translation>
    </message>
    <message>
        <source>abstoßen</source>
        <translation>abstoßen</translation>
    </message>
    <message>
        <source>Größe</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>tooltip Slider Größe</source>
        <translation>Größe des verformten Bereichs</translation>
    </message>
    <message>
        <source>Airbag</source>
        <translation>Airbag</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelAirbag</source>
        <translation>Wölbt die Bildmitte wie ein aufgeblasenes Kissen nach vorn.</translation>
    </message>
    <message>
        <source>Verzerrung</source>
        <translation>Verzerrung</translation>
    </message>
    <message>
        <source>tooltip Slider Verzerrung</source>
        <translation>Stärke der Wölbung</translation>
    </message>
    <message>
        <source>Verwirbeln</source>
        <translation>Verwirbeln</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTwirl</source>
        <translation>Verwirbelt das Bild um das Zentrum; nach außen läuft der Wirbel aus.</translation>
    </message>
    <message>
        <source>Motiv verkleinern</source>
        <translation>Motiv verkleinern</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelAddFrame</source>
        <translation>Verkleinert das Bild um das Zentrum und umgibt es mit einem schwarzen Rahmen.</translation>
    </message>
    <message>
        <source>Perspektive korrigieren</source>
        <translation>Perspektive korrigieren</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelPerspective</source>
        <translation>Gleicht stürzende Linien senkrecht und waagerecht aus.</translation>
    </message>
    <message>
        <source>Vertikal</source>
        <translation>Vertikal</translation>
    </message>
    <message>
        <source>tooltip Slider Vertikal</source>
        <translation>Korrektur der senkrechten stürzenden Linien</translation>
    </message>
    <message>
        <source>oben</source>
        <translation>oben</translation>
    </message>
    <message>
        <source>unten</source>
        <translation>unten</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>tooltip Slider Horizontal</source>
        <translation>Korrektur der waagerechten stürzenden Linien</translation>
    </message>
    <message>
        <source>Kreis-Weichzeichnung</source>
        <translation>Kreis-Weichzeichnung</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelRadialBlur</source>
        <translation>Verwischt das Bild entlang von Kreisen um die Bildmitte.</translation>
    </message>
    <message>
        <source>Länge</source>
        <translation>Länge</translation>
    </message>
    <message>
        <source>tooltip Slider Länge</source>
        <translation>Länge der Verwischung</translation>
    </message>
    <message>
        <source>kurz</source>
        <translation>kurz</translation>
    </message>
    <message>
        <source>lang</source>
        <translation>lang</translation>
    </message>
    <message>
        <source>Warp</source>
        <translation>Warp</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelWarp</source>
        <translation>Zieht leuchtende Streifen vom Bild zum Zentrum hin, wie bei einem Sprung in den Hyperraum.</translation>
    </message>
    <message>
        <source>Leuchten</source>
        <translation>Leuchten</translation>
    </message>
    <message>
        <source>tooltip Slider Leuchten</source>
        <translation>Anteil des Leuchtens an den Streifen</translation>
    </message>
    <message>
        <source>gerichtete Weichzeichnung</source>
        <translation>gerichtete Weichzeichnung</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDirBlur</source>
        <translation>Verwischt das Bild entlang der eingezeichneten Richtung, wie bei einer Bewegung.</translation>
    </message>
    <message>
        <source>Wave Distort</source>
        <translation>Wave Distort</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelWaveDistort</source>
        <translation>Verformt das Bild mit Wellen und hellt es dort auf, wo sich die Wellen spiegeln.</translation>
    </message>
    <message>
        <source>horizontal Frequenz</source>
        <translation>horizontal Frequenz</translation>
    </message>
    <message>
        <source>tooltip Slider horizontal Frequenz</source>
        <translation>Anzahl der Wellen in waagerechter Richtung</translation>
    </message>
    <message>
        <source>vertikal Frequenz</source>
        <translation>vertikal Frequenz</translation>
    </message>
    <message>
        <source>tooltip Slider vertikal Frequenz</source>
        <translation>Anzahl der Wellen in senkrechter Richtung</translation>
    </message>
    <message>
        <source>horizontal Amplitude</source>
        <translation>horizontale Amplitude</translation>
    </message>
    <message>
        <source>tooltip Slider horizontal Amplitude</source>
        <translation>Höhe der Wellen in waagerechter Richtung</translation>
    </message>
    <message>
        <source>vertikal Amplitude</source>
        <translation>vertikal Amplitude</translation>
    </message>
    <message>
        <source>tooltip Slider vertikal Amplitude</source>
        <translation>Höhe der Wellen in senkrechter Richtung</translation>
    </message>
    <message>
        <source>Wellenreflektion</source>
        <translation>Wellenreflektion</translation>
    </message>
    <message>
        <source>tooltip Spline Wellenreflektion</source>
        <translation>Wie stark die Wellen je nach Helligkeit spiegeln</translation>
    </message>
    <message>
        <source>Farbton Kantenverstärker</source>
        <translation>Farbton Kantenverstärker</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorEnhance</source>
        <translation>Verstärkt Kanten und Details und färbt die Verstärkung mit einem Farbton.</translation>
    </message>
    <message>
        <source>Chromatische Verschiebung</source>
        <translation>Chromatische Verschiebung</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelChromaticMove</source>
        <translation>Verschiebt Rot, Grün und Blau unterschiedlich stark um die Position, wie Farbsäume eines Objektivs.</translation>
    </message>
    <message>
        <source>Beugung</source>
        <translation>Beugung</translation>
    </message>
    <message>
        <source>tooltip Slider Beugung</source>
        <translation>Stärke der Verschiebung</translation>
    </message>
    <message>
        <source>Rot</source>
        <translation>Rot</translation>
    </message>
    <message>
        <source>tooltip Slider Rot</source>
        <translation>Einstellung für den roten Anteil</translation>
    </message>
    <message>
        <source>Grün</source>
        <translation>Grün</translation>
    </message>
    <message>
        <source>tooltip Slider Grün</source>
        <translation>Einstellung für den grünen Anteil</translation>
    </message>
    <message>
        <source>Blau</source>
        <translation>Blau</translation>
    </message>
    <message>
        <source>tooltip Slider Blau</source>
        <translation>Einstellung für den blauen Anteil</translation>
    </message>
    <message>
        <source>Licht/Schatten färben</source>
        <translation>Licht/Schatten färben</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorLightShadow</source>
        <translation>Färbt die hellen und die dunklen Bildteile getrennt.</translation>
    </message>
    <message>
        <source>Lichter färben</source>
        <translation>Lichter färben</translation>
    </message>
    <message>
        <source>tooltip Slider Lichter färben</source>
        <translation>Farbe der hellen Bildteile</translation>
    </message>
    <message>
        <source>Schatten färben</source>
        <translation>Schatten färben</translation>
    </message>
    <message>
        <source>tooltip Slider Schatten färben</source>
        <translation>Farbe der dunklen Bildteile</translation>
    </message>
    <message>
        <source>manueller Weißabgleich</source>
        <translation>manueller Weißabgleich</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelWhitebalance</source>
        <translation>Macht die gewählte Farbe zu Weiß und gleicht so einen Farbstich aus.</translation>
    </message>
    <message>
        <source>Farbe</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>tooltip Color Farbe</source>
        <translation>Farbe, die im Bild weiß werden soll</translation>
    </message>
    <message>
        <source>Farbton Sättigung Belichtung</source>
        <translation>Farbton Sättigung Belichtung</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHSL</source>
        <translation>Dreht den Farbton und ändert Sättigung und Helligkeit des ganzen Bildes.</translation>
    </message>
    <message>
        <source>tooltip Slider Farbton</source>
        <translation>Drehung des Farbtons</translation>
    </message>
    <message>
        <source>Sättigung</source>
        <translation>Sättigung</translation>
    </message>
    <message>
        <source>tooltip Slider Sättigung</source>
        <translation>Mehr oder weniger Farbsättigung</translation>
    </message>
    <message>
        <source>blass</source>
        <translation>blass</translation>
    </message>
    <message>
        <source>kräftig</source>
        <translation>kräftig</translation>
    </message>
    <message>
        <source>Belichtung</source>
        <translation>Belichtung</translation>
    </message>
    <message>
        <source>tooltip Slider Belichtung</source>
        <translation>Helligkeit der Farben</translation>
    </message>
    <message>
        <source>Farbtöne anpassen</source>
        <translation>Farbtöne anpassen</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHueShift</source>
        <translation>Dreht den Farbton von sechs Farbbereichen einzeln.</translation>
    </message>
    <message>
        <source>Gelb</source>
        <translation>Gelb</translation>
    </message>
    <message>
        <source>tooltip Slider Gelb</source>
        <translation>Einstellung für die gelben Farben</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>tooltip Slider Cyan</source>
        <translation>Einstellung für die cyanfarbenen Farben</translation>
    </message>
    <message>
        <source>Violett</source>
        <translation>Violett</translation>
    </message>
    <message>
        <source>tooltip Slider Violett</source>
        <translation>Einstellung für die violetten Farben</translation>
    </message>
    <message>
        <source>Farbtöne belichten</source>
        <translation>Farbtöne belichten</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHueExpose</source>
        <translation>Hellt sechs Farbbereiche einzeln auf oder dunkelt sie ab.</translation>
    </message>
    <message>
        <source>Farbpalette</source>
        <translation>Farbpalette</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorPalette</source>
        <translation>Hebt oder senkt die Sättigung von Farben nahe acht Grundfarben.</translation>
    </message>
    <message>
        <source>Orange</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>tooltip Slider Orange</source>
        <translation>Sättigung der orangen Farben</translation>
    </message>
    <message>
        <source>Himmelblau</source>
        <translation>Himmelblau</translation>
    </message>
    <message>
        <source>tooltip Slider Himmelblau</source>
        <translation>Sättigung der himmelblauen Farben</translation>
    </message>
    <message>
        <source>Königsblau</source>
        <translation>Königsblau</translation>
    </message>
    <message>
        <source>tooltip Slider Königsblau</source>
        <translation>Sättigung der königsblauen Farben</translation>
    </message>
    <message>
        <source>Lila</source>
        <translation>Lila</translation>
    </message>
    <message>
        <source>tooltip Slider Lila</source>
        <translation>Sättigung der lila Farben</translation>
    </message>
    <message>
        <source>Magenta</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>tooltip Slider Magenta</source>
        <translation>Sättigung der Magenta-Farben</translation>
    </message>
    <message>
        <source>Sin City</source>
        <translation>Sin City</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSinCity</source>
        <translation>Zeigt das Bild schwarz-weiß und behält nur Farben nahe dem gewählten Farbton.</translation>
    </message>
    <message>
        <source>Sin City Invers</source>
        <translation>Sin City Invers</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelInvSinCity</source>
        <translation>Zeigt Farben nahe dem gewählten Farbton schwarz-weiß und behält alle anderen.</translation>
    </message>
    <message>
        <source>Entrauschen Chrominance (HD)</source>
        <translation>Entrauschen Chrominance (HD)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDeNoiseHD</source>
        <translation>Entrauscht jeden Farbkanal mit dem Mittel ähnlicher Bildausschnitte der Umgebung.</translation>
    </message>
    <message>
        <source>Qualität</source>
        <translation>Qualität</translation>
    </message>
    <message>
        <source>tooltip Slider Qualität</source>
        <translation>Größe der verglichenen Ausschnitte und des Suchfensters; höher ist genauer, aber langsamer</translation>
    </message>
    <message>
        <source>Entrauschen Luminance (HD)</source>
        <translation>Entrauschen Luminance (HD)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDeNoiseLumHD</source>
        <translation>Entrauscht mit dem Mittel von Ausschnitten ähnlicher Helligkeit der Umgebung.</translation>
    </message>
    <message>
        <source>Schärfen Chrominance (HD)</source>
        <translation>Schärfen Chrominance (HD)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHDSharpen</source>
        <translation>Schärft jeden Farbkanal gegen das Mittel ähnlicher Bildausschnitte der Umgebung.</translation>
    </message>
    <message>
        <source>Schärfen Luminance (HD)</source>
        <translation>Schärfen Luminance (HD)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHDLumSharpen</source>
        <translation>Schärft gegen das Mittel von Ausschnitten ähnlicher Helligkeit der Umgebung.</translation>
    </message>
    <message>
        <source>Color Contrast</source>
        <translation>Color Contrast</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorContrast</source>
        <translation>Hebt den örtlichen Kontrast jedes Farbkanals, ohne Kanten zu verwischen.</translation>
    </message>
    <message>
        <source>manueller RGB-Punkt</source>
        <translation>manueller RGB-Punkt</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelManualRGBpoint</source>
        <translation>Setzt Schwarz- und Weißpunkt für Rot, Grün und Blau getrennt.</translation>
    </message>
    <message>
        <source>Dunkelrot</source>
        <translation>Dunkelrot</translation>
    </message>
    <message>
        <source>tooltip Slider Dunkelrot</source>
        <translation>Schwarzpunkt des roten Kanals</translation>
    </message>
    <message>
        <source>Hellrot</source>
        <translation>Hellrot</translation>
    </message>
    <message>
        <source>tooltip Slider Hellrot</source>
        <translation>Weißpunkt des roten Kanals</translation>
    </message>
    <message>
        <source>Dunkelgrün</source>
        <translation>Dunkelgrün</translation>
    </message>
    <message>
        <source>tooltip Slider Dunkelgrün</source>
        <translation>Schwarzpunkt des grünen Kanals</translation>
    </message>
    <message>
        <source>Hellgrün</source>
        <translation>Hellgrün</translation>
    </message>
    <message>
        <source>tooltip Slider Hellgrün</source>
        <translation>Weißpunkt des grünen Kanals</translation>
    </message>
    <message>
        <source>Dunkelblau</source>
        <translation>Dunkelblau</translation>
    </message>
    <message>
        <source>tooltip Slider Dunkelblau</source>
        <translation>Schwarzpunkt des blauen Kanals</translation>
    </message>
    <message>
        <source>Hellblau</source>
        <translation>Hellblau</translation>
    </message>
    <message>
        <source>tooltip Slider Hellblau</source>
        <translation>Weißpunkt des blauen Kanals</translation>
    </message>
    <message>
        <source>Erosion</source>
        <translation>Erosion</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelErode</source>
        <translation>Lässt dunkle Details in helle Flächen hineinwachsen: jeder Punkt wird zum gewichteten Mittel seiner dunkleren Nachbarn.</translation>
    </message>
    <message>
        <source>Dilatation</source>
        <translation>Dilatation</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDilate</source>
        <translation>Lässt helle Details in dunkle Flächen hineinwachsen: jeder Punkt wird zum gewichteten Mittel seiner helleren Nachbarn.</translation>
    </message>
    <message>
        <source>Doppler</source>
        <translation>Doppler</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDoppler</source>
        <translation>Zieht jeden Punkt zu seinen unähnlichsten Nachbarn hin.</translation>
    </message>
    <message>
        <source>Artefakte reduzieren</source>
        <translation>Artefakte reduzieren</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelRemoveArtifacts</source>
        <translation>Glättet Kompressions- und Stufenartefakte in flachen Bildbereichen und verteilt den Rest mit feinem Dithering.</translation>
    </message>
    <message>
        <source>Korrektur</source>
        <translation>Korrektur</translation>
    </message>
    <message>
        <source>tooltip Slider Korrektur</source>
        <translation>Wie stark flache Bereiche geglättet werden</translation>
    </message>
    <message>
        <source>Streuung</source>
        <translation>Streuung</translation>
    </message>
    <message>
        <source>tooltip Slider Streuung</source>
        <translation>Anzahl der Größenstufen, über die gemittelt wird</translation>
    </message>
    <message>
        <source>Dither</source>
        <translation>Dither</translation>
    </message>
    <message>
        <source>tooltip Slider Dither</source>
        <translation>Stärke der Fehlerverteilung beim Neuquantisieren</translation>
    </message>
    <message>
        <source>Weicher Kontrast</source>
        <translation>Weicher Kontrast</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSoftContrast</source>
        <translation>Überlagert das Bild mit seiner weichgezeichneten Helligkeit: weicher, leuchtender Kontrast.</translation>
    </message>
    <message>
        <source>Farbverlauf</source>
        <translation>Farbverlauf</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTiltColor</source>
        <translation>Tönt das Bild mit einer Farbe, die mit dem Abstand von der Linie zunimmt.</translation>
    </message>
    <message>
        <source>Breite</source>
        <translation>Breite</translation>
    </message>
    <message>
        <source>tooltip Slider Breite</source>
        <translation>Breite des Bereichs entlang der Linie</translation>
    </message>
    <message>
        <source>schmal</source>
        <translation>schmal</translation>
    </message>
    <message>
        <source>tooltip Line Position</source>
        <translation>Lage der Linie, von der aus der Effekt zunimmt</translation>
    </message>
    <message>
        <source>Intensives Leuchten</source>
        <translation>Intensives Leuchten</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSoftRGBContrast</source>
        <translation>Überlagert jeden Farbkanal mit seiner weichgezeichneten Fassung: ein kräftiges farbiges Leuchten.</translation>
    </message>
    <message>
        <source>Neon Leuchten</source>
        <translation>Neon Leuchten</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelNeonLight</source>
        <translation>Dunkelt das Bild ab und lässt die Punkte der gewählten Neonfarbe weich leuchten.</translation>
    </message>
    <message>
        <source>Weichheit</source>
        <translation>Weichheit</translation>
    </message>
    <message>
        <source>tooltip Slider Weichheit</source>
        <translation>Größe des Leuchtens</translation>
    </message>
    <message>
        <source>Abdunkeln</source>
        <translation>Abdunkeln</translation>
    </message>
    <message>
        <source>tooltip Slider Abdunkeln</source>
        <translation>Wie stark das Bild abgedunkelt wird</translation>
    </message>
    <message>
        <source>Bokeh</source>
        <translation>Bokeh</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelBokehBlur</source>
        <translation>Zeichnet mit der Form einer Objektivblende weich; helle Punkte wiegen mehr.</translation>
    </message>
    <message>
        <source>Typ</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>tooltip Slider Typ</source>
        <translation>Form der Blende</translation>
    </message>
    <message>
        <source>Unschärfe</source>
        <translation>Unschärfe</translation>
    </message>
    <message>
        <source>tooltip Slider Unschärfe</source>
        <translation>Stärke der Unschärfe</translation>
    </message>
    <message>
        <source>Präzision</source>
        <translation>Präzision</translation>
    </message>
    <message>
        <source>tooltip Slider Präzision</source>
        <translation>Auflösung, in der die Unschärfe berechnet wird</translation>
    </message>
    <message>
        <source>Tilt Shift</source>
        <translation>Tilt Shift</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTiltShift</source>
        <translation>Hält einen Streifen entlang der Linie scharf und zeichnet das Bild mit dem Abstand davon zunehmend weich.</translation>
    </message>
    <message>
        <source>tooltip Slider Farbe</source>
        <translation>Änderung der Farbsättigung</translation>
    </message>
    <message>
        <source>Schärfegrenze</source>
        <translation>Schärfegrenze</translation>
    </message>
    <message>
        <source>tooltip Line Schärfegrenze</source>
        <translation>Linie, entlang der das Bild scharf bleibt</translation>
    </message>
    <message>
        <source>Nebel</source>
        <translation>Nebel</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTiltFog</source>
        <translation>Legt Nebel über das Bild, am dichtesten an der Linie und auf hellen Punkten dünner.</translation>
    </message>
    <message>
        <source>Dichte</source>
        <translation>Dichte</translation>
    </message>
    <message>
        <source>tooltip Slider Dichte</source>
        <translation>Dichte des Nebels</translation>
    </message>
    <message>
        <source>Struktur</source>
        <translation>Struktur</translation>
    </message>
    <message>
        <source>tooltip Slider Struktur</source>
        <translation>Wie stark helle Bildteile durch den Nebel scheinen</translation>
    </message>
    <message>
        <source>Entrauschen (Varianz)</source>
        <translation>Entrauschen (Varianz)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDeNoiseVariance</source>
        <translation>Kantenerhaltendes Entrauschen: jeder Punkt wird mit dem nach Helligkeitsunterschieden gewichteten Mittel seiner Umgebung gemischt.</translation>
    </message>
    <message>
        <source>Entrauschen (Min-Max)</source>
        <translation>Entrauschen (Min-Max)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDeNoiseMinMax</source>
        <translation>Glättet die Helligkeit dort, wo die unmittelbare Umgebung nur wenig schwankt, und lässt Kanten unberührt.</translation>
    </message>
    <message>
        <source>Entrauschen (Iterativ)</source>
        <translation>Entrauschen (Iterativ)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDeNoiseIterative</source>
        <translation>Ein Varianzdurchgang, gefolgt von mehreren Min-Max-Durchgängen abnehmender Stärke.</translation>
    </message>
    <message>
        <source>Iterationen</source>
        <translation>Iterationen</translation>
    </message>
    <message>
        <source>tooltip Slider Iterationen</source>
        <translation>Anzahl der Min-Max-Durchgänge</translation>
    </message>
    <message>
        <source>Himmel entrauschen</source>
        <translation>Himmel entrauschen</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSkySmooth</source>
        <translation>Zeichnet Bereiche weich, deren Farbe nahe an der Himmelfarbe liegt.</translation>
    </message>
    <message>
        <source>Himmelfarbe</source>
        <translation>Himmelfarbe</translation>
    </message>
    <message>
        <source>tooltip Color Himmelfarbe</source>
        <translation>Farbe des Himmels, der geglättet wird</translation>
    </message>
    <message>
        <source>Veiling Glare</source>
        <translation>Schleierblendung</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelVeilingGlare</source>
        <translation>Hebt jeden Farbkanal von seinem kantenerhaltenden örtlichen Mittel ab und nimmt so den Schleier aus dem Bild.</translation>
    </message>
    <message>
        <source>schwach</source>
        <translation>schwach</translation>
    </message>
    <message>
        <source>kantenerhaltende Weichzeichnung</source>
        <translation>kantenerhaltende Weichzeichnung</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelImageSmooth</source>
        <translation>Zeichnet flache Bereiche weich und erhält Punkte, die sich stark von ihrer Umgebung abheben.</translation>
    </message>
    <message>
        <source>Farbkanal Weichzeichnung</source>
        <translation>Farbkanal Weichzeichnung</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelChannelSmooth</source>
        <translation>Zeichnet den Rot-, Grün- und Blaukanal getrennt und kantenerhaltend weich.</translation>
    </message>
    <message>
        <source>Rotanteil</source>
        <translation>Rotanteil</translation>
    </message>
    <message>
        <source>tooltip Slider Rotanteil</source>
        <translation>Wie stark der Rotkanal geglättet wird</translation>
    </message>
    <message>
        <source>Grünanteil</source>
        <translation>Grünanteil</translation>
    </message>
    <message>
        <source>tooltip Slider Grünanteil</source>
        <translation>Wie stark der Grünkanal geglättet wird</translation>
    </message>
    <message>
        <source>Blauanteil</source>
        <translation>Blauanteil</translation>
    </message>
    <message>
        <source>tooltip Slider Blauanteil</source>
        <translation>Wie stark der Blaukanal geglättet wird</translation>
    </message>
    <message>
        <source>Farbton Weichzeichnung</source>
        <translation>Farbton Weichzeichnung</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorSmooth</source>
        <translation>Zeichnet Bereiche weich, deren Farbe nahe an der gewählten Farbe liegt.</translation>
    </message>
    <message>
        <source>Fokus</source>
        <translation>Fokus</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelFocus</source>
        <translation>Hält das Bild um einen Mittelpunkt scharf und zeichnet es nach außen zunehmend weich.</translation>
    </message>
    <message>
        <source>Weichzeichnung</source>
        <translation>Weichzeichnung</translation>
    </message>
    <message>
        <source>tooltip Slider Weichzeichnung</source>
        <translation>Radius der Weichzeichnung außerhalb des scharfen Bereichs</translation>
    </message>
    <message>
        <source>tooltip Slider Schärfebereich</source>
        <translation>Größe des scharfen Bereichs um das Zentrum</translation>
    </message>
    <message>
        <source>Histogramm Abgleich</source>
        <translation>Histogramm Abgleich</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHistogramEqualize</source>
        <translation>Zieht die Gradationskurve zu einer gleichmäßigen Verteilung der Helligkeitswerte.</translation>
    </message>
    <message>
        <source>gewichteter Schwarz/Weißpunkt</source>
        <translation>gewichteter Schwarz/Weißpunkt</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelWeighedBW</source>
        <translation>Setzt Schwarz- und Weißpunkt aus Messungen über mehrere Bildgrößen.</translation>
    </message>
    <message>
        <source>Spreizung</source>
        <translation>Spreizung</translation>
    </message>
    <message>
        <source>tooltip Slider Spreizung</source>
        <translation>Wie viel der dunkelsten und hellsten Werte abgeschnitten wird.</translation>
    </message>
    <message>
        <source>Polfilter</source>
        <translation>Polfilter</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelPolfilter</source>
        <translation>Die Wirkung eines Polfilters: klarere Details, ruhigere Lichter, kräftigere Farben.</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>tooltip Slider Details</source>
        <translation>Stärke des lokalen Kontrasts.</translation>
    </message>
    <message>
        <source>Negativ</source>
        <translation>Negativ</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelNegative</source>
        <translation>Kehrt das Bild um.</translation>
    </message>
    <message>
        <source>Sepia Tönung</source>
        <translation>Sepia Tönung</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSepia</source>
        <translation>Tönt das Bild in einer Farbe, über die Helligkeit durch die Kurve eingeblendet.</translation>
    </message>
    <message>
        <source>Farbkanal Gamma</source>
        <translation>Farbkanal Gamma</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelGammaColor</source>
        <translation>Wendet auf jeden Farbkanal ein eigenes Gamma an.</translation>
    </message>
    <message>
        <source>Gamma Rotanteil</source>
        <translation>Gamma Rotanteil</translation>
    </message>
    <message>
        <source>tooltip Slider Gamma Rotanteil</source>
        <translation>Gamma des Rotkanals.</translation>
    </message>
    <message>
        <source>Gamma Grünanteil</source>
        <translation>Gamma Grünanteil</translation>
    </message>
    <message>
        <source>tooltip Slider Gamma Grünanteil</source>
        <translation>Gamma des Grünkanals.</translation>
    </message>
    <message>
        <source>Gamma Blauanteil</source>
        <translation>Gamma Blauanteil</translation>
    </message>
    <message>
        <source>tooltip Slider Gamma Blauanteil</source>
        <translation>Gamma des Blaukanals.</translation>
    </message>
    <message>
        <source>Farbbalance</source>
        <translation>Farbbalance</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorBalance</source>
        <translation>Verschiebt das Gleichgewicht zwischen Cyan und Rot, Magenta und Grün, Gelb und Blau.</translation>
    </message>
    <message>
        <source>Cyan-Rot</source>
        <translation>Cyan-Rot</translation>
    </message>
    <message>
        <source>tooltip Slider Cyan-Rot</source>
        <translation>Gleichgewicht zwischen Cyan und Rot.</translation>
    </message>
    <message>
        <source>Magenta-Grün</source>
        <translation>Magenta-Grün</translation>
    </message>
    <message>
        <source>tooltip Slider Magenta-Grün</source>
        <translation>Gleichgewicht zwischen Magenta und Grün.</translation>
    </message>
    <message>
        <source>Gelb-Blau</source>
        <translation>Gelb-Blau</translation>
    </message>
    <message>
        <source>tooltip Slider Gelb-Blau</source>
        <translation>Gleichgewicht zwischen Gelb und Blau.</translation>
    </message>
    <message>
        <source>Jahreszeit</source>
        <translation>Jahreszeit</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelYeartime</source>
        <translation>Gibt dem Bild die Farben einer Jahreszeit.</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>tooltip Slider Tag</source>
        <translation>Der Tag des Jahres, dessen Stimmung das Bild erhält.</translation>
    </message>
    <message>
        <source>Januar</source>
        <translation>Januar</translation>
    </message>
    <message>
        <source>Dezember</source>
        <translation>Dezember</translation>
    </message>
    <message>
        <source>Pop-Art</source>
        <translation>Pop-Art</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelPopart</source>
        <translation>Wiederholt das Bild in Kacheln, jede in eigenen Farben.</translation>
    </message>
    <message>
        <source>Anzahl</source>
        <translation>Anzahl</translation>
    </message>
    <message>
        <source>tooltip Slider Anzahl</source>
        <translation>Zahl der Kacheln je Zeile und Spalte.</translation>
    </message>
    <message>
        <source>Farbabstand</source>
        <translation>Farbabstand</translation>
    </message>
    <message>
        <source>tooltip Slider Farbabstand</source>
        <translation>Wie weit die Farben auseinander gedreht werden.</translation>
    </message>
    <message>
        <source>Psychedelic</source>
        <translation>Psychedelic</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelPsycho</source>
        <translation>Dreht die Farben nach der Helligkeit jedes Bildpunkts.</translation>
    </message>
    <message>
        <source>Palettenmosaik</source>
        <translation>Palettenmosaik</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelC64</source>
        <translation>Wandelt das Bild in breite Blöcke in den Farben einer festen Palette aus sechzehn Farben.</translation>
    </message>
    <message>
        <source>Raster</source>
        <translation>Raster</translation>
    </message>
    <message>
        <source>tooltip Slider Raster</source>
        <translation>Höhe der Blöcke.</translation>
    </message>
    <message>
        <source>fein</source>
        <translation>fein</translation>
    </message>
    <message>
        <source>grob</source>
        <translation>grob</translation>
    </message>
    <message>
        <source>Rahmen</source>
        <translation>Rahmen</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelBorder</source>
        <translation>Zeichnet einen einfarbigen Rahmen um das Bild, mit eckigen bis runden Ecken.</translation>
    </message>
    <message>
        <source>Rundung</source>
        <translation>Rundung</translation>
    </message>
    <message>
        <source>tooltip Slider Rundung</source>
        <translation>Form der inneren Ecken des Rahmens.</translation>
    </message>
    <message>
        <source>eckig</source>
        <translation>eckig</translation>
    </message>
    <message>
        <source>rund</source>
        <translation>rund</translation>
    </message>
    <message>
        <source>Randfarbe</source>
        <translation>Randfarbe</translation>
    </message>
    <message>
        <source>tooltip Color Randfarbe</source>
        <translation>Farbe des Rahmens.</translation>
    </message>
    <message>
        <source>Lichttuner</source>
        <translation>Lichttuner</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelLightTuner</source>
        <translation>Beleuchtet das Bild neu: die Helligkeit wird als Relief gelesen und von der gewählten Lichtquelle beschienen.</translation>
    </message>
    <message>
        <source>Lichtschärfe</source>
        <translation>Lichtschärfe</translation>
    </message>
    <message>
        <source>tooltip Slider Lichtschärfe</source>
        <translation>Wie hart das Licht die Flächen trennt, die ihm zu- oder abgewandt sind</translation>
    </message>
    <message>
        <source>tooltip Position Lichtquelle</source>
        <translation>Richtung, aus der das Licht fällt</translation>
    </message>
    <message>
        <source>Wachsbild</source>
        <translation>Wachsbild</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelWaxPaint</source>
        <translation>Formt das Bild zu einem Relief wie aus Wachs, von der gewählten Lichtquelle beschienen.</translation>
    </message>
    <message>
        <source>Folie</source>
        <translation>Folie</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelPlastics</source>
        <translation>Legt eine glänzende Kunststofffolie über das Bild, deren Falten der Helligkeit folgen.</translation>
    </message>
    <message>
        <source>tooltip Slider Details Folie</source>
        <translation>Größe der Falten: kleine Werte folgen feinen Einzelheiten</translation>
    </message>
    <message>
        <source>Transparenz</source>
        <translation>Transparenz</translation>
    </message>
    <message>
        <source>tooltip Slider Transparenz</source>
        <translation>Wie stark das Bild durch die Folie scheint</translation>
    </message>
    <message>
        <source>Weiches Relief</source>
        <translation>Weiches Relief</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSoftRelief</source>
        <translation>Formt ein weiches Relief aus dem geglätteten Bild und tönt es zu einer Farbe hin.</translation>
    </message>
    <message>
        <source>Farbtonung</source>
        <translation>Farbtonung</translation>
    </message>
    <message>
        <source>tooltip Slider Farbtonung</source>
        <translation>Wie weit das Relief zum gewählten Farbton hin getönt wird</translation>
    </message>
    <message>
        <source>Lichtquelle</source>
        <translation>Lichtquelle</translation>
    </message>
    <message>
        <source>Foto-Reflektor</source>
        <translation>Foto-Reflektor</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelAddReflector</source>
        <translation>Fügt das Licht eines farbigen Foto-Reflektors hinzu; helle Stellen erhalten mehr davon.</translation>
    </message>
    <message>
        <source>Glasscheibe</source>
        <translation>Glasscheibe</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelGlasStruct</source>
        <translation>Zeigt das Bild wie durch eine strukturierte Glasscheibe gesehen.</translation>
    </message>
    <message>
        <source>Struktur (Stoffe)</source>
        <translation>Struktur (Stoffe)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureCloth</source>
        <translation>Legt eine Stoffstruktur als Relief über das Bild.</translation>
    </message>
    <message>
        <source>Struktur (Risse)</source>
        <translation>Struktur (Risse)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureCrack</source>
        <translation>Legt ein Muster aus Rissen als Relief über das Bild.</translation>
    </message>
    <message>
        <source>Struktur (Papier)</source>
        <translation>Struktur (Papier)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructurePaper</source>
        <translation>Druckt das Bild auf strukturiertes Papier der gewählten Farbe.</translation>
    </message>
    <message>
        <source>Struktur (Metalle)</source>
        <translation>Struktur (Metalle)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureMetal</source>
        <translation>Prägt das Bild in ein Metallblech, das von der Lichtquelle beleuchtet wird.</translation>
    </message>
    <message>
        <source>Struktur (Puzzle)</source>
        <translation>Struktur (Puzzle)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructurePuzzle</source>
        <translation>Zerlegt das Bild in Puzzleteile, die von der Lichtquelle beleuchtet werden.</translation>
    </message>
    <message>
        <source>Struktur (Stein)</source>
        <translation>Struktur (Stein)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureStone</source>
        <translation>Legt eine gedrehte Steinstruktur als Relief über das Bild.</translation>
    </message>
    <message>
        <source>Staub</source>
        <translation>Staub</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureDust</source>
        <translation>Verteilt Staubflecken über das Bild, die es abdunkeln oder aufhellen.</translation>
    </message>
    <message>
        <source>Würfel</source>
        <translation>Würfel</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelCubify</source>
        <translation>Verwandelt das Bild in ein Mosaik aus schattierten Würfeln.</translation>
    </message>
    <message>
        <source>idx1</source>
        <translation>erste</translation>
    </message>
    <message>
        <source>idx7</source>
        <translation>letzte</translation>
    </message>
    <message>
        <source>Feinheit</source>
        <translation>Feinheit</translation>
    </message>
    <message>
        <source>tooltip Slider Feinheit</source>
        <translation>Wie oft sich die Struktur über das Bild wiederholt</translation>
    </message>
    <message>
        <source>Prägung</source>
        <translation>Prägung</translation>
    </message>
    <message>
        <source>tooltip Slider Prägung</source>
        <translation>Wie tief die Struktur in das Bild geprägt wird</translation>
    </message>
    <message>
        <source>Brechung</source>
        <translation>Brechung</translation>
    </message>
    <message>
        <source>tooltip Slider Brechung</source>
        <translation>Wie stark das Glas das Licht bricht</translation>
    </message>
    <message>
        <source>aufhellen</source>
        <translation>aufhellen</translation>
    </message>
    <message>
        <source>abdunkeln</source>
        <translation>abdunkeln</translation>
    </message>
    <message>
        <source>Zufall</source>
        <translation>Zufall</translation>
    </message>
    <message>
        <source>tooltip Slider Zufall</source>
        <translation>Wählt ein anderes zufälliges Muster</translation>
    </message>
    <message>
        <source>Rand</source>
        <translation>Rand</translation>
    </message>
    <message>
        <source>tooltip Slider Rand</source>
        <translation>Abstand zwischen den Würfeln</translation>
    </message>
    <message>
        <source>Comic-Stil</source>
        <translation>Comic-Stil</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelComicPaint</source>
        <translation>Zeichnet das Bild als Comic: dunkle Umrisse, wo sich die Helligkeit ändert, sonst flache, solarisierte Farben.</translation>
    </message>
    <message>
        <source>Linienstärke</source>
        <translation>Linienstärke</translation>
    </message>
    <message>
        <source>tooltip Slider Linienstärke</source>
        <translation>Wie kleine Helligkeitsänderungen schon eine Linie ergeben</translation>
    </message>
    <message>
        <source>dünn</source>
        <translation>dünn</translation>
    </message>
    <message>
        <source>dick</source>
        <translation>dick</translation>
    </message>
    <message>
        <source>Solarisierung</source>
        <translation>Solarisierung</translation>
    </message>
    <message>
        <source>tooltip Slider Solarisierung</source>
        <translation>Wie oft die Farben von hell nach dunkel umschlagen</translation>
    </message>
    <message>
        <source>Bleistiftzeichnung</source>
        <translation>Bleistiftzeichnung</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelPencilPaint</source>
        <translation>Zeichnet eine Bleistiftskizze: dunkle Striche, wo sich die Helligkeit ändert, sonst Weiß, nach der Kurve über das Bild gelegt.</translation>
    </message>
    <message>
        <source>Linienhärte</source>
        <translation>Linienhärte</translation>
    </message>
    <message>
        <source>tooltip Slider Linienhärte</source>
        <translation>Wie dunkel und hart die Striche gezeichnet werden</translation>
    </message>
    <message>
        <source>hart</source>
        <translation>hart</translation>
    </message>
    <message>
        <source>Pinselzeichnung</source>
        <translation>Pinselzeichnung</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelPainting</source>
        <translation>Malt das Bild in Flächen ähnlicher Farbe, jede in ihrer mittleren Farbe, wie mit breiten Pinselstrichen.</translation>
    </message>
    <message>
        <source>Pinsel</source>
        <translation>Pinsel</translation>
    </message>
    <message>
        <source>tooltip Slider Pinsel</source>
        <translation>Wie weit ein Pinselstrich reicht</translation>
    </message>
    <message>
        <source>Barock Gemälde</source>
        <translation>Barock Gemälde</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelOelbild</source>
        <translation>Malt das Bild in Flächen ähnlicher Helligkeit und legt ein beleuchtetes Wachsrelief darüber.</translation>
    </message>
    <message>
        <source>Relief</source>
        <translation>Relief</translation>
    </message>
    <message>
        <source>tooltip Slider Relief</source>
        <translation>Größe der Strukturen des Wachsreliefs</translation>
    </message>
    <message>
        <source>flach</source>
        <translation>flach</translation>
    </message>
    <message>
        <source>tief</source>
        <translation>tief</translation>
    </message>
    <message>
        <source>Bubble-Tea</source>
        <translation>Bubble-Tea</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelBubble</source>
        <translation>Verwandelt das Bild in ein Raster beleuchteter Blasen; hellere Zellen ergeben größere Blasen.</translation>
    </message>
    <message>
        <source>automatischer lokaler Weißabgleich</source>
        <translation>automatischer lokaler Weißabgleich</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelLocalWhitebalance</source>
        <translation>Entfernt örtliche Farbstiche, indem jedes Pixel von der Farbe seiner Umgebung weggeschoben wird.</translation>
    </message>
    <message>
        <source>chromatische Aberrationen korrigieren</source>
        <translation>chromatische Aberrationen korrigieren</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelChromaticAberration</source>
        <translation>Zieht farbige Säume an Kanten zum Grau ihrer Pixel hin.</translation>
    </message>
    <message>
        <source>Struktur Tönung</source>
        <translation>Struktur Tönung</translation>
    </message>
    <message>
        <source>Struktur Licht</source>
        <translation>Struktur Licht</translation>
    </message>
    <message>
        <source>Doppelbelichtung</source>
        <translation>Doppelbelichtung</translation>
    </message>
    <message>
        <source>Filmrahmen</source>
        <translation>Filmrahmen</translation>
    </message>
    <message>
        <source>Projektion</source>
        <translation>Projektion</translation>
    </message>
    <message>
        <source>tooltip Slider Perspektive</source>
        <translation>Wie tief die Projektion in das Bild reicht</translation>
    </message>
    <message>
        <source>Perspektive</source>
        <translation>Perspektive</translation>
    </message>
    <message>
        <source>tooltip Slider Spiegelung</source>
        <translation>Spiegelt das projizierte Bild</translation>
    </message>
    <message>
        <source>Spiegelung</source>
        <translation>Spiegelung</translation>
    </message>
    <message>
        <source>aus</source>
        <translation>aus</translation>
    </message>
    <message>
        <source>an</source>
        <translation>an</translation>
    </message>
    <message>
        <source>Struktur Vignette</source>
        <translation>Struktur Vignette</translation>
    </message>
    <message>
        <source>tooltip Slider Vignette</source>
        <translation>Hellt die Ränder auf oder dunkelt sie ab</translation>
    </message>
    <message>
        <source>Vignette</source>
        <translation>Vignette</translation>
    </message>
    <message>
        <source>Linsenreflexion</source>
        <translation>Linsenreflexion</translation>
    </message>
    <message>
        <source>Regenbogen</source>
        <translation>Regenbogen</translation>
    </message>
    <message>
        <source>tooltip Slider Bogen links</source>
        <translation>Wo der Bogen links beginnt</translation>
    </message>
    <message>
        <source>Bogen links</source>
        <translation>Bogen links</translation>
    </message>
    <message>
        <source>tooltip Slider Bogen rechts</source>
        <translation>Wo der Bogen rechts endet</translation>
    </message>
    <message>
        <source>Bogen rechts</source>
        <translation>Bogen rechts</translation>
    </message>
    <message>
        <source>Polarlicht</source>
        <translation>Polarlicht</translation>
    </message>
    <message>
        <source>tooltip Slider Höhe</source>
        <translation>Höhe des Lichtvorhangs</translation>
    </message>
    <message>
        <source>Höhe</source>
        <translation>Höhe</translation>
    </message>
    <message>
        <source>tooltip Slider Fluktuation</source>
        <translation>Wie stark der Lichtvorhang schwingt</translation>
    </message>
    <message>
        <source>Fluktuation</source>
        <translation>Fluktuation</translation>
    </message>
    <message>
        <source>tooltip Slider Variante</source>
        <translation>Wählt eine andere Form des Lichtvorhangs</translation>
    </message>
    <message>
        <source>Variante</source>
        <translation>Variante</translation>
    </message>
    <message>
        <source>Sternenhimmel</source>
        <translation>Sternenhimmel</translation>
    </message>
    <message>
        <source>tooltip Slider Himmelschärfe</source>
        <translation>Wie scharf die Sterne vom Himmel getrennt werden</translation>
    </message>
    <message>
        <source>Himmelschärfe</source>
        <translation>Himmelschärfe</translation>
    </message>
    <message>
        <source>tooltip Position Horizont</source>
        <translation>Höhe des Horizonts: darunter erscheinen keine Sterne</translation>
    </message>
    <message>
        <source>Horizont</source>
        <translation>Horizont</translation>
    </message>
    <message>
        <source>Mond</source>
        <translation>Mond</translation>
    </message>
    <message>
        <source>tooltip Slider Phase</source>
        <translation>Wie viel des Mondes beleuchtet ist</translation>
    </message>
    <message>
        <source>Phase</source>
        <translation>Phase</translation>
    </message>
    <message>
        <source>Neumond</source>
        <translation>Neumond</translation>
    </message>
    <message>
        <source>Vollmond</source>
        <translation>Vollmond</translation>
    </message>
    <message>
        <source>Regen</source>
        <translation>Regen</translation>
    </message>
    <message>
        <source>tooltip Slider Richtung</source>
        <translation>Richtung, in die der Regen fällt</translation>
    </message>
    <message>
        <source>Schnee</source>
        <translation>Schnee</translation>
    </message>
    <message>
        <source>Luftblasen</source>
        <translation>Luftblasen</translation>
    </message>
    <message>
        <source>tooltip Slider Emitter</source>
        <translation>Wie weit sich die Blasen vom Ausgangspunkt verteilen</translation>
    </message>
    <message>
        <source>Emitter</source>
        <translation>Emitter</translation>
    </message>
    <message>
        <source>eng</source>
        <translation>eng</translation>
    </message>
    <message>
        <source>weit</source>
        <translation>weit</translation>
    </message>
    <message>
        <source>Seifenblasen</source>
        <translation>Seifenblasen</translation>
    </message>
    <message>
        <source>Horizontal spiegeln</source>
        <translation>Horizontal spiegeln</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelXFlip</source>
        <translation>Spiegelt das Bild von links nach rechts.</translation>
    </message>
    <message>
        <source>Vertikal spiegeln</source>
        <translation>Vertikal spiegeln</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelYFlip</source>
        <translation>Stellt das Bild auf den Kopf: die oberste Zeile wird die unterste.</translation>
    </message>
    <message>
        <source>Graustufen</source>
        <translation>Graustufen</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelGreyscale</source>
        <translation>Wandelt das Bild in Grau und gewichtet dabei sechs Farbbereiche.</translation>
    </message>
    <message>
        <source>tooltip Slider Graustufen Rotanteil</source>
        <translation>Wie hell rote Bereiche im Graubild werden</translation>
    </message>
    <message>
        <source>tooltip Slider Graustufen Gelbanteil</source>
        <translation>Wie hell gelbe Bereiche im Graubild werden</translation>
    </message>
    <message>
        <source>Gelbanteil</source>
        <translation>Gelbanteil</translation>
    </message>
    <message>
        <source>tooltip Slider Graustufen Grünanteil</source>
        <translation>Wie hell grüne Bereiche im Graubild werden</translation>
    </message>
    <message>
        <source>tooltip Slider Graustufen Cyananteil</source>
        <translation>Wie hell cyanfarbene Bereiche im Graubild werden</translation>
    </message>
    <message>
        <source>Cyananteil</source>
        <translation>Cyananteil</translation>
    </message>
    <message>
        <source>tooltip Slider Graustufen Blauanteil</source>
        <translation>Wie hell blaue Bereiche im Graubild werden</translation>
    </message>
    <message>
        <source>tooltip Slider Graustufen Violettanteil</source>
        <translation>Wie hell violette Bereiche im Graubild werden</translation>
    </message>
    <message>
        <source>Violettanteil</source>
        <translation>Violettanteil</translation>
    </message>
    <message>
        <source>Farbintensität</source>
        <translation>Farbintensität</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorIntensity</source>
        <translation>Macht die Farben kräftiger oder blasser.</translation>
    </message>
    <message>
        <source>Farbmischung</source>
        <translation>Farbmischung</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorMix</source>
        <translation>Mischt einen Farbton in die Farben des Bildes und erhält die Helligkeit.</translation>
    </message>
    <message>
        <source>Farbtemperatur</source>
        <translation>Farbtemperatur</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorTemperature</source>
        <translation>Verschiebt die Farben zu wärmerem oder kälterem Licht.</translation>
    </message>
    <message>
        <source>tooltip Slider Farbtemperatur</source>
        <translation>Farbtemperatur des Lichts in Kelvin</translation>
    </message>
    <message>
        <source>Tageszeit</source>
        <translation>Tageszeit</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDaytime</source>
        <translation>Gibt dem Bild Licht und Farbe einer Tageszeit.</translation>
    </message>
    <message>
        <source>Uhrzeit</source>
        <translation>Uhrzeit</translation>
    </message>
    <message>
        <source>tooltip Slider Uhrzeit</source>
        <translation>Stunde, deren Licht das Bild bekommt</translation>
    </message>
    <message>
        <source>früh</source>
        <translation>früh</translation>
    </message>
    <message>
        <source>spät</source>
        <translation>spät</translation>
    </message>
    <message>
        <source>Rote Augen entfernen</source>
        <translation>Rote Augen entfernen</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelRedEyes</source>
        <translation>Nimmt das Rot aus stark roten Stellen wie geblitzten Augen.</translation>
    </message>
    <message>
        <source>tooltip Slider Rote Augen Korrektur</source>
        <translation>Ab wie viel Rot eine Stelle korrigiert wird</translation>
    </message>
    <message>
        <source>Superquadrik</source>
        <translation>Superquadrik</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSuperquadric</source>
        <translation>Verformt das Bild entlang einer Superquadrik.</translation>
    </message>
    <message>
        <source>Unterwasser</source>
        <translation>Unterwasser</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelUnderWater</source>
        <translation>Färbt das Bild wie unter Wasser: Rot verschwindet zuerst, nach unten hin stärker.</translation>
    </message>
    <message>
        <source>Wassertiefe</source>
        <translation>Wassertiefe</translation>
    </message>
    <message>
        <source>tooltip Slider Wassertiefe</source>
        <translation>Wie tief das Bild unter Wasser liegt</translation>
    </message>
    <message>
        <source>Mandelbrot</source>
        <translation>Mandelbrot</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelMandelbrot</source>
        <translation>Zeichnet ein Bild der Mandelbrot-Menge über das Bild.</translation>
    </message>
    <message>
        <source>tooltip Slider Mandelbrot Iterationen</source>
        <translation>Höchstzahl der Rechenschritte je Bildpunkt</translation>
    </message>
    <message>
        <source>tooltip Slider Mandelbrot Zoom</source>
        <translation>Vergrößerung des Ausschnitts</translation>
    </message>
    <message>
        <source>FarbOffset</source>
        <translation>Farbversatz</translation>
    </message>
    <message>
        <source>tooltip Slider FarbOffset</source>
        <translation>Verschiebt die Farben entlang der Rechenschritte</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelAirBubbles</source>
        <translation>Lässt Luftblasen über das Bild aufsteigen.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelLensFlare</source>
        <translation>Legt die Reflexe einer Aufnahme gegen das Licht über das Bild.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelMoon</source>
        <translation>Setzt einen Mond in das Bild.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelPolarLight</source>
        <translation>Legt ein Polarlicht über den Himmel des Bildes.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelRain</source>
        <translation>Lässt Regen über das Bild fallen.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelRegenbogen</source>
        <translation>Spannt einen Regenbogen über das Bild.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSnow</source>
        <translation>Lässt Schneeflocken über das Bild fallen.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSoapBubbles</source>
        <translation>Lässt schillernde Seifenblasen über das Bild schweben.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStars</source>
        <translation>Legt einen Sternenhimmel über das Bild.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureDouble</source>
        <translation>Belichtet das Bild ein zweites Mal mit einer Struktur.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureFilmframe</source>
        <translation>Rahmt das Bild mit einem Filmstreifen ein.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureLight</source>
        <translation>Legt eine Lichtstruktur über das Bild.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureProjection</source>
        <translation>Projiziert eine Struktur auf das Bild.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureTone</source>
        <translation>Tönt das Bild mit einer Struktur.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureVignette</source>
        <translation>Dunkelt die Bildränder mit einer Struktur ab.</translation>
    </message>
</context>
<context>
    <name>HDROperatorDockWidget</name>
    <message>
        <source>HDR Preset Durchschintt</source>
        <translation>Durchschnitt</translation>
    </message>
    <message>
        <source>HDR Preset Entropie scharf</source>
        <translation>Entropie scharf</translation>
    </message>
    <message>
        <source>HDR Preset Entropie normal</source>
        <translation>Entropie normal</translation>
    </message>
    <message>
        <source>HDR Preset Entropie weich</source>
        <translation>Entropie weich</translation>
    </message>
    <message>
        <source>HDR Preset Entropie sehr weich</source>
        <translation>Entropie sehr weich</translation>
    </message>
    <message>
        <source>HDR Preset LumDist scharf</source>
        <translation>Luminanz Distanz scharf</translation>
    </message>
    <message>
        <source>HDR Preset LumDist normal</source>
        <translation>Luminanz Distanz normal</translation>
    </message>
    <message>
        <source>HDR Preset LumDist weich</source>
        <translation>Luminanz Distanz weich</translation>
    </message>
    <message>
        <source>HDR Preset LumDist sehr weich</source>
        <translation>Luminanz Distanz sehr weich</translation>
    </message>
    <message>
        <source>HDR Preset Farbmix scharf</source>
        <translation>Farbmix scharf</translation>
    </message>
    <message>
        <source>HDR Preset Farbmix weich</source>
        <translation>Farbmix weich</translation>
    </message>
    <message>
        <source>HDR Preset Farbmix sehr weich</source>
        <translation>Farbmix sehr weich</translation>
    </message>
    <message>
        <source>HDR Preset LumEntr scharf</source>
        <translation>Luminanz Entropie scharf</translation>
    </message>
    <message>
        <source>HDR Preset LumEntr weich</source>
        <translation>Luminanz Entropie weich</translation>
    </message>
    <message>
        <source>HDR Preset LumEntr sehr weich</source>
        <translation>Luminanz Entropie sehr weich</translation>
    </message>
    <message>
        <source>HDR Preset LumRGB scharf</source>
        <translation>Luminanz RGB scharf</translation>
    </message>
    <message>
        <source>HDR Preset LumRGB weich</source>
        <translation>Luminanz RGB weich</translation>
    </message>
    <message>
        <source>HDR Preset LumRGB sehr weich</source>
        <translation>Luminanz RGB sehr weich</translation>
    </message>
    <message>
        <source>HDR Preset linLum scharf</source>
        <translation>lineare Luminanz scharf</translation>
    </message>
    <message>
        <source>HDR Preset linLum weich</source>
        <translation>lineare Luminanz weich</translation>
    </message>
    <message>
        <source>HDR Preset linLum sehr weich</source>
        <translation>lineare Luminanz sehr weich</translation>
    </message>
    <message>
        <source>HDR Preset logLum scharf</source>
        <translation>logarithmische Luminanz scharf</translation>
    </message>
    <message>
        <source>HDR Preset logLum weich</source>
        <translation>logarithmische Luminanz weich</translation>
    </message>
    <message>
        <source>HDR Preset logLum sehr weich</source>
        <translation>logarithmische Luminanz sehr weich</translation>
    </message>
    <message>
        <source>HDR Preset quadLum scharf</source>
        <translation>quadrische Luminanz scharf</translation>
    </message>
    <message>
        <source>HDR Preset quadLum weich</source>
        <translation>quadrische Luminanz weich</translation>
    </message>
    <message>
        <source>HDR Preset quadLum sehr weich</source>
        <translation>quadrische Luminanz sehr weich</translation>
    </message>
    <message>
        <source>HDR Preset Sat scharf</source>
        <translation>Farbsättigung scharf</translation>
    </message>
    <message>
        <source>HDR Preset Sat weich</source>
        <translation>Farbsättigung weich</translation>
    </message>
    <message>
        <source>HDR Preset Sat sehr weich</source>
        <translation>Farbsättigung sehr weich</translation>
    </message>
    <message>
        <source>HDR Preset absDist scharf</source>
        <translation>absolute Distanz scharf</translation>
    </message>
    <message>
        <source>HDR Preset absDist normal</source>
        <translation>absolute Distanz normal</translation>
    </message>
    <message>
        <source>HDR Preset absDist weich</source>
        <translation>absolute Distanz weich</translation>
    </message>
    <message>
        <source>HDR Preset absDist sehr weich</source>
        <translation>absolute Distanz sehr weich</translation>
    </message>
    <message>
        <source>HDR Preset Detail scharf</source>
        <translation>Detail scharf</translation>
    </message>
    <message>
        <source>HDR Preset Detail weich</source>
        <translation>Detail weich</translation>
    </message>
    <message>
        <source>HDR Preset Detail sehr weich</source>
        <translation>Detail sehr weich</translation>
    </message>
    <message>
        <source>HDR Preset rgbDetail scharf</source>
        <translation>RGB-Detail scharf</translation>
    </message>
    <message>
        <source>HDR Preset rgbDetail weich</source>
        <translation>RGB-Detail weich</translation>
    </message>
    <message>
        <source>HDR Preset rgbDetail sehr weich</source>
        <translation>RGB-Detail sehr weich</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackMSE scharf</source>
        <translation>Fokus MSE scharf</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackMSE weich</source>
        <translation>Fokus MSE weich</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackMSE sehr weich</source>
        <translation>Fokus MSE sehr weich</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackMCE scharf</source>
        <translation>Fokus MCE scharf</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackMCE weich</source>
        <translation>Fokus MCE weich</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackMCE sehr weich</source>
        <translation>Fokus MCE sehr weich</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackPMSE scharf</source>
        <translation>Fokus Pyramide MSE scharf</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackPMSE weich</source>
        <translation>Fokus Pyramide MSE weich</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackPMSE sehr weich</source>
        <translation>Fokus Pyramide MSE sehr weich</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackPMCE scharf</source>
        <translation>Fokus Pyramide MCE scharf</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackPMCE weich</source>
        <translation>Fokus Pyramide MCE weich</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackPMCE sehr weich</source>
        <translation>Fokus Pyramide MCE sehr weich</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackLin scharf</source>
        <translation>Fokus linear scharf</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackLin weich</source>
        <translation>Fokus linear weich</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackLin sehr weich</source>
        <translation>Fokus linear sehr weich</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackLum scharf</source>
        <translation>Fokus Luminanz scharf</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackLum weich</source>
        <translation>Fokus Luminanz weich</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackLum sehr weich</source>
        <translation>Fokus Luminanz sehr weich</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackRGB scharf</source>
        <translation>Fokus RGB scharf</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackRGB weich</source>
        <translation>Fokus RGB weich</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackRGB sehr weich</source>
        <translation>Fokus RGB sehr weich</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackVar scharf</source>
        <translation>Fokus Varianz scharf</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackVar weich</source>
        <translation>Fokus Varianz weich</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackVar sehr weich</source>
        <translation>Fokus Varianz sehr weich</translation>
    </message>
    <message>
        <source>HDR Presets</source>
        <translation>HDR-Voreinstellungen</translation>
    </message>
    <message>
        <source>tooltip HDRPreset Groupbox</source>
        <translation>Wählt das Verfahren für die HDR-Verrechnung und seine Einstellungen in einem Schritt.</translation>
    </message>
    <message>
        <source>tooltip HDRSmoothing Groupbox</source>
        <translation>Wie weich die Übergänge zwischen den Belichtungen ausfallen.</translation>
    </message>
    <message>
        <source>Glättung</source>
        <translation>Glättung</translation>
    </message>
    <message>
        <source>individuell</source>
        <translation>individuell</translation>
    </message>
    <message>
        <source>scharf</source>
        <translation>scharf</translation>
    </message>
    <message>
        <source>normal</source>
        <translation>normal</translation>
    </message>
    <message>
        <source>weich</source>
        <translation>weich</translation>
    </message>
    <message>
        <source>sehr weich</source>
        <translation>sehr weich</translation>
    </message>

    <message>
        <source>HDROperatorDockWidget orvane</source>
        <translation>Hier wird das Verfahren gewählt, mit dem die Belichtungsreihe zu einem HDR-Bild verrechnet wird. Die HDR Presets stellen Verfahren und Regler in einem Schritt ein.</translation>
    </message>
    <message>
        <source>HDR-Dynamik</source>
        <translation>HDR-Dynamik</translation>
    </message>
    <message>
        <source>Kompression</source>
        <translation>Kompression</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>+</source>
        <translation>+</translation>
    </message>
    <message>
        <source>HDR Dynamik Slider Tooltip</source>
        <translation>Kompression des Dynamikumfangs beim Verschmelzen: kleine Werte ergeben mehr Kontrast, große Werte eine stärker komprimierte Dynamik.</translation>
    </message>
    <message>
        <source>Hochkontrast</source>
        <translation>Hochkontrast</translation>
    </message>
    <message>
        <source>Tooltip Sigmoid Hochkontrast Button</source>
        <translation>Stellt die Kompression passend zur Helligkeit des Ergebnisses auf hohen Kontrast ein.</translation>
    </message>
    <message>
        <source>Optimal</source>
        <translation>Optimal</translation>
    </message>
    <message>
        <source>Tooltip Sigmoid Optimal Button</source>
        <translation>Stellt die Kompression passend zur Helligkeit des Ergebnisses ausgewogen ein.</translation>
    </message>
    <message>
        <source>Komprimiert</source>
        <translation>Komprimiert</translation>
    </message>
    <message>
        <source>Tooltip Sigmoid Komprimiert Button</source>
        <translation>Stellt die Kompression passend zur Helligkeit des Ergebnisses auf eine stark komprimierte Dynamik ein.</translation>
    </message>
    <message>
        <source>tooltip HDR Dynamik Label Tooltip</source>
        <translation>Die Kontrastkurve der eingestellten Kompression.</translation>
    </message>
    <message>
        <source>tooltip HDR Dynamik anzeige</source>
        <translation>Der Dynamikumfang der aktuellen Belichtungsreihe.</translation>
    </message>
    <message>
        <source>Dynamik:</source>
        <translation>Dynamik:</translation>
    </message>
    <message>
        <source>Dynamik: nur im Vollbild-Modus</source>
        <translation>Dynamik: nur im Vollbild-Modus</translation>
    </message>
    <message>
        <source>Tiefenkarte</source>
        <translation>Tiefenkarte</translation>
    </message>
    <message>
        <source>Tiefenkarte invertieren</source>
        <translation>Tiefenkarte invertieren</translation>
    </message>
    <message>
        <source>tooltip Tiefenkarte invertieren checkbox</source>
        <translation>Kehrt nah und fern in der Tiefenkarte um.</translation>
    </message>
    <message>
        <source>Depthmap Glättung</source>
        <translation>Glättung</translation>
    </message>
    <message>
        <source>Tooltip Depthmap Smooth Slider</source>
        <translation>Wie stark die Tiefenkarte geglättet wird.</translation>
    </message>
    <message>
        <source>Tiefenkarte speichern</source>
        <translation>Tiefenkarte speichern</translation>
    </message>
    <message>
        <source>tooltip Tiefenkarte speichern button</source>
        <translation>Speichert die Tiefenkarte der Belichtungsreihe als Graustufenbild.</translation>
    </message>
</context>
<context>
    <name>HDROperators.xml</name>
    <message>
        <source>Durchschnitt</source>
        <translation>Durchschnitt</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHDRaverage</source>
        <translation>Gewichtet alle Belichtungen gleich.</translation>
    </message>
    <message>
        <source>Entropie</source>
        <translation>Entropie</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelFastHDRentropy</source>
        <translation>Gewichtet jeden Bildpunkt nach dem Informationsgehalt seiner Umgebung.</translation>
    </message>
    <message>
        <source>Luminanz Distanz</source>
        <translation>Luminanz Distanz</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelFastHDRdistance</source>
        <translation>Gewichtet nach dem Abstand der Helligkeit von der Bildmitte des Tonwertumfangs.</translation>
    </message>
    <message>
        <source>Farbmix</source>
        <translation>Farbmix</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelFastHDRrgrbgb</source>
        <translation>Gewichtet nach den Farbabständen der Kanäle untereinander.</translation>
    </message>
    <message>
        <source>Luminanz Entropie</source>
        <translation>Luminanz Entropie</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHDRlumentropy</source>
        <translation>Gewichtet nach der Helligkeitsentropie der Umgebung.</translation>
    </message>
    <message>
        <source>Luminanz RGB</source>
        <translation>Luminanz RGB</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHDRlumrgb</source>
        <translation>Gewichtet nach Helligkeit und Farbkanälen der Umgebung.</translation>
    </message>
    <message>
        <source>lineare Luminanz</source>
        <translation>lineare Luminanz</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHDRlinear</source>
        <translation>Gewichtet linear nach der Helligkeit der Umgebung.</translation>
    </message>
    <message>
        <source>logarithmische Luminanz</source>
        <translation>logarithmische Luminanz</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHDRloglinear</source>
        <translation>Gewichtet logarithmisch nach der Helligkeit der Umgebung.</translation>
    </message>
    <message>
        <source>quadrische Luminanz</source>
        <translation>quadrische Luminanz</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHDRquadriclinear</source>
        <translation>Gewichtet quadratisch nach der Helligkeit der Umgebung.</translation>
    </message>
    <message>
        <source>Farbsättigung</source>
        <translation>Farbsättigung</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHDRsatlig</source>
        <translation>Gewichtet nach der Farbsättigung der Umgebung.</translation>
    </message>
    <message>
        <source>absolute Distanz</source>
        <translation>absolute Distanz</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelFastHDRabsdist</source>
        <translation>Gewichtet nach dem absoluten Helligkeitsabstand.</translation>
    </message>
    <message>
        <source>Focus Stacking MSE</source>
        <translation>Fokus-Stacking MSE</translation>
    </message>
    <message>
        <source>Focus Stacking MCE</source>
        <translation>Fokus-Stacking MCE</translation>
    </message>
    <message>
        <source>Focus Stacking Pyramid MSE</source>
        <translation>Fokus-Stacking Pyramide MSE</translation>
    </message>
    <message>
        <source>Focus Stacking Pyramid MCE</source>
        <translation>Fokus-Stacking Pyramide MCE</translation>
    </message>
    <message>
        <source>Focus Stacking Lin</source>
        <translation>Focus Stacking Lin</translation>
    </message>
    <message>
        <source>Focus Stacking Lum</source>
        <translation>Focus Stacking Lum</translation>
    </message>
    <message>
        <source>Focus Stacking RGB</source>
        <translation>Fokus-Stacking RGB</translation>
    </message>
    <message>
        <source>Focus Stacking Varianz</source>
        <translation>Focus Stacking Varianz</translation>
    </message>
    <message>
        <source>Radius</source>
        <translation>Radius</translation>
    </message>
    <message>
        <source>tooltip Radius</source>
        <translation>Größe der Umgebung, die bewertet wird.</translation>
    </message>
    <message>
        <source>Halo-Anpassung</source>
        <translation>Halo-Anpassung</translation>
    </message>
    <message>
        <source>tooltip Halo-Anpassung</source>
        <translation>Dämpft helle und dunkle Säume an Kanten.</translation>
    </message>
    <message>
        <source>Entrauschung</source>
        <translation>Entrauschung</translation>
    </message>
    <message>
        <source>tooltip Entrauschung</source>
        <translation>Verringert das Rauschen in dunklen Bildteilen.</translation>
    </message>
    <message>
        <source>Nacht-Tag</source>
        <translation>Nacht-Tag</translation>
    </message>
    <message>
        <source>tooltip Nacht-Tag</source>
        <translation>Verschiebt die Gewichtung zu dunkleren oder helleren Belichtungen.</translation>
    </message>
    <message>
        <source>Glättung</source>
        <translation>Glättung</translation>
    </message>
    <message>
        <source>tooltip Glättung</source>
        <translation>Glättet die Übergänge zwischen den Belichtungen.</translation>
    </message>
    <message>
        <source>Focus Glättung</source>
        <translation>Focus Glättung</translation>
    </message>
    <message>
        <source>tooltip Focus Glättung</source>
        <translation>Glättet die Übergänge zwischen den Schärfeebenen.</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>+</source>
        <translation>+</translation>
    </message>
    <message>
        <source> </source>
        <translation> </translation>
    </message>
</context>

<context>
    <name>HDRAboutWindow</name>
    <message>
        <source>Über Orvane Kestova</source>
        <translation>Über Orvane Kestova</translation>
    </message>
    <message>
        <source>ORVANE About copyright text &amp; links</source>
        <translation>© Orvane Kestova. Alle Rechte vorbehalten. Weitere Informationen: &lt;a href=&apos;https://CODE_HOMEPAGEURL&apos;&gt;CODE_HOMEPAGEURL&lt;/a&gt;</translation>
    </message>
    <message>
        <source>About Groupbox Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>About Groupbox Credits</source>
        <translation>Mitwirkende</translation>
    </message>
    <message>
        <source>About credits Liste</source>
        <translation>Entwicklung, Gestaltung und Übersetzung: das Orvane-Kestova-Team.</translation>
    </message>
    <message>
        <source>About Groupbox License</source>
        <translation>Lizenzen</translation>
    </message>
    <message>
        <source>About License Liste</source>
        <translation>Die Oberfläche verwendet Qt 6 (LGPL v3); Bilddateien werden mit FreeImage gelesen und geschrieben (FreeImage Public License).</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>About verlassen</source>
        <translation>Fenster schließen</translation>
    </message>
</context>
<context>
    <name>HDRMainWindow</name>
    <message>
        <source>Alle Dateien</source>
        <translation>Alle Dateien</translation>
    </message>
    <message>
        <source>Ansicht</source>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>Bearbeiten</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Beenden</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Benchmark</source>
        <translation>Benchmark</translation>
    </message>
    <message>
        <source>Bilddaten-Browser...</source>
        <translation>Bilddaten-Browser...</translation>
    </message>
    <message>
        <source>Bildfunktionen</source>
        <translation>Bildfunktionen</translation>
    </message>
    <message>
        <source>Bildsequenz Player</source>
        <translation>Bildsequenz Player</translation>
    </message>
    <message>
        <source>Compare Window</source>
        <translation>Vergleichsfenster</translation>
    </message>
    <message>
        <source>Datei</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Einstellungen...</source>
        <translation>Einstellungen...</translation>
    </message>
    <message>
        <source>Ergebnisbild drucken...</source>
        <translation>Ergebnisbild drucken...</translation>
    </message>
    <message>
        <source>Ergebnisbild extern öffnen</source>
        <translation>Ergebnisbild extern öffnen</translation>
    </message>
    <message>
        <source>Ergebnisbild speichern...</source>
        <translation>Ergebnisbild speichern...</translation>
    </message>
    <message>
        <source>Exif</source>
        <translation>Exif</translation>
    </message>
    <message>
        <source>Extras</source>
        <translation>Extras</translation>
    </message>
    <message>
        <source>Fenster zurücksetzen</source>
        <translation>Fenster zurücksetzen</translation>
    </message>
    <message>
        <source>Hilfe</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Histogramm</source>
        <translation>Histogramm</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Informationen</source>
        <translation>Informationen</translation>
    </message>
    <message>
        <source>Informationsfenster</source>
        <translation>Informationsfenster</translation>
    </message>
    <message>
        <source>Interface ein/ausblenden</source>
        <translation>Interface ein/ausblenden</translation>
    </message>
    <message>
        <source>Orvane Kestova Homepage</source>
        <translation>Orvane Kestova Webseite</translation>
    </message>
    <message>
        <source>Orvane Kestova updatePage</source>
        <translation>Orvane Kestova Aktualisierungen</translation>
    </message>
    <message>
        <source>Panorama Viewer</source>
        <translation>Panorama-Betrachter</translation>
    </message>
    <message>
        <source>Projekt speichern unter...</source>
        <translation>Projekt speichern unter...</translation>
    </message>
    <message>
        <source>Projekt öffnen...</source>
        <translation>Projekt öffnen...</translation>
    </message>
    <message>
        <source>Projekte...</source>
        <translation>Projekte...</translation>
    </message>
    <message>
        <source>RAW-Entwicklung orvane...</source>
        <translation>RAW-Entwicklung orvane...</translation>
    </message>
    <message>
        <source>Rahmenfarbe: Ambient</source>
        <translation>Rahmenfarbe: Ambient</translation>
    </message>
    <message>
        <source>Rahmenfarbe: Graukarte</source>
        <translation>Rahmenfarbe: Graukarte</translation>
    </message>
    <message>
        <source>Stapelverarbeitung...</source>
        <translation>Stapelverarbeitung...</translation>
    </message>
    <message>
        <source>Startseite</source>
        <translation>Startseite</translation>
    </message>
    <message>
        <source>Statistik</source>
        <translation>Statistik</translation>
    </message>
    <message>
        <source>Timeline</source>
        <translation>Timeline</translation>
    </message>
    <message>
        <source>Timeline Window</source>
        <translation>Zeitleiste</translation>
    </message>
    <message>
        <source>Tonemapping/Post-Processing</source>
        <translation>Tonemapping/Post-Processing</translation>
    </message>
    <message>
        <source>Undopunkt holen</source>
        <translation>Undopunkt holen</translation>
    </message>
    <message>
        <source>Undopunkt setzen</source>
        <translation>Undopunkt setzen</translation>
    </message>
    <message>
        <source>Werkzeugleiste</source>
        <translation>Werkzeugleiste</translation>
    </message>
    <message>
        <source>Wählen Sie eine Anwendung der &apos;kestova&apos;-Produktfamilie für die Übertragung.</source>
        <translation>Wählen Sie eine Anwendung der &apos;kestova&apos;-Produktfamilie für die Übertragung.</translation>
    </message>
    <message>
        <source>orvane kestova Einzelbild laden...</source>
        <translation>Einzelbild laden...</translation>
    </message>
    <message>
        <source>Über Orvane Kestova...</source>
        <translation>Über Orvane Kestova...</translation>
    </message>
    <message>
        <source>Überträgt das aktuelle Bild an die ausgewählte Anwendung der &apos;kestova&apos;-Produktfamilie.</source>
        <translation>Überträgt das aktuelle Bild an die ausgewählte Anwendung der &apos;kestova&apos;-Produktfamilie.</translation>
    </message>
    <message>
        <source>Homepage URL</source>
        <translation>https://CODE_HOMEPAGEURL</translation>
    </message>
    <message>
        <source>UpdatePage URL</source>
        <translation>https://CODE_UPDATEPAGEURL</translation>
    </message>
    <message>
        <source>Orvane Kestova Start</source>
        <translation>&lt;html&gt;&lt;body style=&apos;font-family:sans-serif&apos;&gt;&lt;p align=&apos;center&apos;&gt;&lt;img src=&apos;images/startup.png&apos;&gt;&lt;/p&gt;&lt;h2 align=&apos;center&apos;&gt;Willkommen bei Orvane Kestova&lt;/h2&gt;&lt;p align=&apos;center&apos;&gt;Laden Sie ein Einzelbild oder eine Belichtungsreihe, öffnen Sie ein Projekt oder starten Sie die Stapelverarbeitung über die Werkzeugleiste.&lt;/p&gt;&lt;p align=&apos;center&apos;&gt;&lt;a href=&apos;https://CODE_HOMEPAGEURL&apos;&gt;CODE_HOMEPAGEURL&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>HDRStyleSelectWindow</name>
    <message>
        <source>Interface Stil anpassen</source>
        <translation>Interface-Stil anpassen</translation>
    </message>
    <message>
        <source>Stil anpassen</source>
        <translation>Stil anpassen</translation>
    </message>
    <message>
        <source>Tooltip ColorSelectLabel</source>
        <translation>Klicken oder ziehen Sie in das Farbfeld, um die Grundfarbe des freien Stils zu wählen.</translation>
    </message>
    <message>
        <source>Tooltip ColorLabel</source>
        <translation>Die gewählte Grundfarbe.</translation>
    </message>
    <message>
        <source>helles Design</source>
        <translation>helles Design</translation>
    </message>
    <message>
        <source>rundes Design</source>
        <translation>rundes Design</translation>
    </message>
    <message>
        <source>Tooltip helles Design</source>
        <translation>Hellere Farben im Farbfeld.</translation>
    </message>
    <message>
        <source>Tooltip rundes Design</source>
        <translation>Abgerundete Ecken an Rahmen und Knöpfen.</translation>
    </message>
    <message>
        <source>Übernehmen</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Verwerfen</source>
        <translation>Verwerfen</translation>
    </message>
    <message>
        <source>tooltip Übernehmen</source>
        <translation>Den gewählten Stil verwenden.</translation>
    </message>
    <message>
        <source>tooltip Verwerfen</source>
        <translation>Den Stil unverändert lassen.</translation>
    </message>
</context>
<context>
    <name>HDRMainWindow</name>
    <message>
        <source>HDR Algorithmen</source>
        <translation>HDR Algorithmen</translation>
    </message>
    <message>
        <source>Expertenmodus</source>
        <translation>Expertenmodus</translation>
    </message>
</context>
<context>
    <name>FolderHandle</name>
    <message>
        <source>Ist kein gewöhnlicher Ordner.</source>
        <translation>Ist kein gewöhnlicher Ordner.</translation>
    </message>
    <message>
        <source>Ist keine gewöhnliche Datei.</source>
        <translation>Ist keine gewöhnliche Datei.</translation>
    </message>
    <message>
        <source>Gehört einem anderen Benutzer.</source>
        <translation>Gehört einem anderen Benutzer.</translation>
    </message>
    <message>
        <source>Ist größer als erwartet.</source>
        <translation>Ist größer als erwartet.</translation>
    </message>
    <message>
        <source>Der Ordner kann nicht gelesen werden.</source>
        <translation>Der Ordner kann nicht gelesen werden.</translation>
    </message>
</context>
<context>
    <name>PictureFile</name>
    <message>
        <source>Datei existiert nicht</source>
        <translation>Datei existiert nicht</translation>
    </message>
    <message>
        <source>Ist keine gewöhnliche Datei</source>
        <translation>Ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>Die Verknüpfung gehört einem anderen Benutzer</source>
        <translation>Die Verknüpfung gehört einem anderen Benutzer</translation>
    </message>
    <message>
        <source>Der Ordner der Datei existiert nicht</source>
        <translation>Der Ordner der Datei existiert nicht</translation>
    </message>
    <message>
        <source>Der Ordner kann nicht gelesen werden</source>
        <translation>Der Ordner kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>Datei kann nicht gelesen werden</source>
        <translation>Datei kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>Das Bild hat seinen Decoder zum Absturz gebracht</source>
        <translation>Das Bild hat seinen Decoder zum Absturz gebracht</translation>
    </message>
    <message>
        <source>Das Lesen des Bildes hat zu lange gedauert</source>
        <translation>Das Lesen des Bildes hat zu lange gedauert</translation>
    </message>
    <message>
        <source>Der Bilddecoder kann nicht gestartet werden</source>
        <translation>Der Bilddecoder kann nicht gestartet werden</translation>
    </message>
    <message>
        <source>Das Bild ist mit %1 × %2 Pixeln größer als das größte, das das Programm öffnet (%L3 Pixel)</source>
        <translation>Das Bild ist mit %1 × %2 Pixeln größer als das größte, das das Programm öffnet (%L3 Pixel)</translation>
    </message>
</context>
<context>
    <name>CResultOutput</name>
    <message>
        <source>Keine Datei der Belichtungsreihe wurde gespeichert, vorhandene Dateien sind unverändert.</source>
        <translation>Keine Datei der Belichtungsreihe wurde gespeichert, vorhandene Dateien sind unverändert.</translation>
    </message>
    <message>
        <source>MyImage</source>
        <translation>MyImage</translation>
    </message>
    <message>
        <source>Ergebnisbild speichern</source>
        <translation>Ergebnisbild speichern</translation>
    </message>
    <message>
        <source>Warnung</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Die Datei &quot;%1&quot; existiert bereits. Ersetzen?</source>
        <translation>Die Datei &quot;%1&quot; existiert bereits. Ersetzen?</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Preview-Modus! Neu berechnen für SendTo?</source>
        <translation>Preview-Modus! Neu berechnen für SendTo?</translation>
    </message>
    <message>
        <source>Preview-Modus! Neu berechnen?</source>
        <translation>Preview-Modus! Neu berechnen?</translation>
    </message>
    <message>
        <source>Nicht genug Arbeitsspeicher vorhanden.</source>
        <translation>Nicht genug Arbeitsspeicher vorhanden.</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Tiefenkarte speichern</source>
        <translation>Tiefenkarte speichern</translation>
    </message>
    <message>
        <source>Tiefenkarte wird gespeichert</source>
        <translation>Tiefenkarte wird gespeichert</translation>
    </message>
    <message>
        <source>Nicht genug RAM zum Speichern verfügbar.</source>
        <translation>Nicht genug RAM zum Speichern verfügbar.</translation>
    </message>
    <message>
        <source>Video speichern</source>
        <translation>Video speichern</translation>
    </message>
    <message>
        <source>Speicherpfad auswählen</source>
        <translation>Speicherpfad auswählen</translation>
    </message>
    <message>
        <source>Erstellt mit</source>
        <translation>Erstellt mit</translation>
    </message>
    <message>
        <source>Belichtungsreihe exportieren</source>
        <translation>Belichtungsreihe exportieren</translation>
    </message>
    <message>
        <source>Belichtungsreihe wird erzeugt.</source>
        <translation>Belichtungsreihe wird erzeugt.</translation>
    </message>
    <message>
        <source>Belichtungsreihe wird exportiert.</source>
        <translation>Belichtungsreihe wird exportiert.</translation>
    </message>
    <message>
        <source>Videobild %1 von %2</source>
        <translation>Videobild %1 von %2</translation>
    </message>
    <message numerus="yes">
        <source>%n Datei(en) existieren bereits. Ersetzen?</source>
        <translation>
            <numerusform>%n Datei existiert bereits. Ersetzen?</numerusform>
            <numerusform>%n Dateien existieren bereits. Ersetzen?</numerusform>
        </translation>
    </message>
    <message>
        <source>Für eine Tiefenkarte wird eine Fokusreihe benötigt.</source>
        <translation>Für eine Tiefenkarte wird eine Fokusreihe benötigt.</translation>
    </message>
</context>
<context>
    <name>CExposureSeries</name>
    <message>
        <source>Berechne Rotate-Bildausrichtung</source>
        <translation>Berechne Rotate-Bildausrichtung</translation>
    </message>
    <message>
        <source>Berechne Verschiebungs-Bildausrichtung</source>
        <translation>Berechne Verschiebungs-Bildausrichtung</translation>
    </message>
    <message>
        <source>Berechne Zoom-Bildausrichtung</source>
        <translation>Berechne Zoom-Bildausrichtung</translation>
    </message>
    <message>
        <source>Berechne Detail-Bildausrichtung</source>
        <translation>Berechne Detail-Bildausrichtung</translation>
    </message>
    <message>
        <source>Berechne Mikrodetail-Bildausrichtung</source>
        <translation>Berechne Mikrodetail-Bildausrichtung</translation>
    </message>
    <message>
        <source>wurde erfolgreich ausgerichtet</source>
        <translation>wurde erfolgreich ausgerichtet</translation>
    </message>
    <message>
        <source>nicht genug freier Speicher verfügbar</source>
        <translation>nicht genug freier Speicher verfügbar</translation>
    </message>
    <message>
        <source>enthält einen Leerzeiger</source>
        <translation>enthält einen Leerzeiger</translation>
    </message>
    <message>
        <source>enthält zu wenig Information</source>
        <translation>enthält zu wenig Information</translation>
    </message>
    <message>
        <source>benötigt keine Ausrichtung</source>
        <translation>benötigt keine Ausrichtung</translation>
    </message>
    <message>
        <source>erreichte keine Verbesserung</source>
        <translation>erreichte keine Verbesserung</translation>
    </message>
    <message>
        <source>Berechne Bildausrichtung</source>
        <translation>Berechne Bildausrichtung</translation>
    </message>
    <message>
        <source>Masterbild wird temporär umbelichtet</source>
        <translation>Masterbild wird temporär umbelichtet</translation>
    </message>
    <message>
        <source>wird temporär umbelichtet</source>
        <translation>wird temporär umbelichtet</translation>
    </message>
    <message>
        <source>Unnötige Bereiche werden entfernt</source>
        <translation>Unnötige Bereiche werden entfernt</translation>
    </message>
    <message>
        <source>Masterbild wird wieder hergestellt</source>
        <translation>Masterbild wird wieder hergestellt</translation>
    </message>
    <message>
        <source>Erstelle Preview Belichtungsreihe</source>
        <translation>Erstelle Preview Belichtungsreihe</translation>
    </message>
    <message>
        <source>Berechne Belichtungsreihen Optimierung</source>
        <translation>Berechne Belichtungsreihen Optimierung</translation>
    </message>
    <message>
        <source>Belichtungen werden ermittelt</source>
        <translation>Belichtungen werden ermittelt</translation>
    </message>
    <message>
        <source>Belichtungsreihen Optimierung abgeschlossen</source>
        <translation>Belichtungsreihen Optimierung abgeschlossen</translation>
    </message>
    <message>
        <source>Ermittle Geisterbilder</source>
        <translation>Ermittle Geisterbilder</translation>
    </message>
    <message>
        <source>Glätte Geisterbildbereiche</source>
        <translation>Glätte Geisterbildbereiche</translation>
    </message>
</context>
<context>
    <name>ProgressWindowTitle</name>
    <message>
        <source>Bildausrichtung</source>
        <translation>Bildausrichtung</translation>
    </message>
    <message>
        <source>Belichtungsoptimierung</source>
        <translation>Belichtungsoptimierung</translation>
    </message>
    <message>
        <source>Geisterbildkorrektur</source>
        <translation>Geisterbildkorrektur</translation>
    </message>
</context>
<context>
    <name>HDRMainWindow</name>
    <message>
        <source>orvane kestova Einzelbild laden</source>
        <translation>Einzelbild laden</translation>
    </message>
    <message>
        <source>Bildsequenz laden</source>
        <translation>Bildsequenz laden</translation>
    </message>
    <message>
        <source>Berechne Post Processing</source>
        <translation>Berechne Post Processing</translation>
    </message>
</context>
<context>
    <name>ProgressWindowTitle</name>
    <message>
        <source>Tonemapping</source>
        <translation>Tonemapping</translation>
    </message>
</context>
<context>
    <name>CCropWindow</name>
    <message>
        <source>Crop Window Title</source>
        <translation>Bildausschnitt und Untertitel</translation>
    </message>
    <message>
        <source>Texteingabe</source>
        <translation>Texteingabe</translation>
    </message>
    <message>
        <source>tooltip Crop Window SubTitle</source>
        <translation>Der Untertitel, der in das gespeicherte Bild geschrieben wird</translation>
    </message>
    <message>
        <source>tooltip Crop Window Background</source>
        <translation>Einen dunklen Balken hinter den Untertitel legen</translation>
    </message>
    <message>
        <source>tooltip Crop Window Font Small</source>
        <translation>Kleine Schrift</translation>
    </message>
    <message>
        <source>tooltip Crop Window Font Normal</source>
        <translation>Normale Schrift</translation>
    </message>
    <message>
        <source>tooltip Crop Window Font Large</source>
        <translation>Große Schrift</translation>
    </message>
    <message>
        <source>tooltip Crop Window Position Bottom</source>
        <translation>Untertitel am unteren Rand</translation>
    </message>
    <message>
        <source>tooltip Crop Window Position Top</source>
        <translation>Untertitel am oberen Rand</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>tooltip Crop Window Reset</source>
        <translation>Den Rahmen auf das ganze Bild setzen und den Untertitel löschen</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>tooltip Crop Window Speichern</source>
        <translation>Das Bild mit diesem Ausschnitt und Untertitel speichern</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>tooltip Crop Window Abbrechen</source>
        <translation>Nicht speichern</translation>
    </message>
</context>
<context>
    <name>CGeometryPainter</name>
    <message>
        <source>Geometry Painter</source>
        <translation>Geometrie-Maler</translation>
    </message>
    <message>
        <source>Rundung</source>
        <translation>Rundung</translation>
    </message>
    <message>
        <source>Raute</source>
        <translation>Raute</translation>
    </message>
    <message>
        <source>Rechteck</source>
        <translation>Rechteck</translation>
    </message>
    <message>
        <source>Schärfe</source>
        <translation>Schärfe</translation>
    </message>
    <message>
        <source>Weich</source>
        <translation>Weich</translation>
    </message>
    <message>
        <source>Scharf</source>
        <translation>Scharf</translation>
    </message>
    <message>
        <source>Stärke</source>
        <translation>Stärke</translation>
    </message>
    <message>
        <source>Gering</source>
        <translation>Gering</translation>
    </message>
    <message>
        <source>Hoch</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Exponent</source>
        <translation>Form der gewählten Geometrie: von der Raute bis zum Rechteck</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Sharpness</source>
        <translation>Schärfe des Übergangs am Rand der gewählten Geometrie</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Intensity</source>
        <translation>Stärke, mit der der Operator in der gewählten Geometrie wirkt</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Reset</source>
        <translation>Alle Geometrien löschen und die Vorgaben wiederherstellen</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Add Positive</source>
        <translation>Eine Geometrie hinzufügen, in der der Operator wirkt</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Add Negative</source>
        <translation>Eine Geometrie hinzufügen, in der der Operator nicht wirkt</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Invert Selected</source>
        <translation>Die gewählte Geometrie umkehren</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Duplicate Selected</source>
        <translation>Die gewählte Geometrie verdoppeln</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Delete Selected</source>
        <translation>Die gewählte Geometrie löschen</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Display Geometries None</source>
        <translation>Keine Geometrie im Bild einfärben</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Display Geometries Single</source>
        <translation>Nur die gewählte Geometrie im Bild einfärben (Rechtsklick: Stärke)</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Display Geometries All</source>
        <translation>Alle Geometrien im Bild einfärben (Rechtsklick: Stärke)</translation>
    </message>
    <message>
        <source>Beenden</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Beenden</source>
        <translation>Das Fenster schließen; alle Änderungen sind bereits übernommen</translation>
    </message>
    <message>
        <source>Alle Geometrien löschen</source>
        <translation>Alle Geometrien löschen</translation>
    </message>
    <message>
        <source>Sollen alle Geometrien wirklich gelöscht werden?</source>
        <translation>Sollen alle Geometrien wirklich gelöscht werden?</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Darstellung stark</source>
        <translation>Darstellung stark</translation>
    </message>
    <message>
        <source>Darstellung normal</source>
        <translation>Darstellung normal</translation>
    </message>
    <message>
        <source>Darstellung schwach</source>
        <translation>Darstellung schwach</translation>
    </message>
</context>
<context>
    <name>CTextureSelector</name>
    <message>
        <source>Texture Selector</source>
        <translation>Texturauswahl</translation>
    </message>
</context>
<context>
    <name>HDROptionsWindow</name>
    <message>
        <source>Einstellungen</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Programm</source>
        <translation>Programm</translation>
    </message>
    <message>
        <source>Berechnung</source>
        <translation>Berechnung</translation>
    </message>
    <message>
        <source>Einstellungen auf Standardwerte zurücksetzen</source>
        <translation>Einstellungen auf Standardwerte zurücksetzen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Einstellungen Bestätigen</source>
        <translation>Einstellungen übernehmen und Fenster schließen</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Einstellungen Abbrechen</source>
        <translation>Änderungen verwerfen und Fenster schließen</translation>
    </message>
    <message>
        <source>Übernehmen</source>
        <translation>Übernehmen</translation>
    </message>
    <message>
        <source>Einstellungen Übernehmen</source>
        <translation>Einstellungen speichern und anwenden</translation>
    </message>
    <message>
        <source>Standardpfade</source>
        <translation>Standardpfade</translation>
    </message>
    <message>
        <source>Projekte</source>
        <translation>Projekte</translation>
    </message>
    <message>
        <source>Belichtungsreihen</source>
        <translation>Belichtungsreihen</translation>
    </message>
    <message>
        <source>Einzelbilder</source>
        <translation>Einzelbilder</translation>
    </message>
    <message>
        <source>Ergebnisbilder</source>
        <translation>Ergebnisbilder</translation>
    </message>
    <message>
        <source>PATH_PROJECTS</source>
        <translation>Ordner, in dem Projekte geöffnet und gespeichert werden</translation>
    </message>
    <message>
        <source>PATH_SERIES</source>
        <translation>Ordner, aus dem Belichtungsreihen geladen werden</translation>
    </message>
    <message>
        <source>PATH_SINGLE</source>
        <translation>Ordner, aus dem Einzelbilder geladen werden</translation>
    </message>
    <message>
        <source>PATH_RESULTS</source>
        <translation>Ordner, in dem Ergebnisbilder gespeichert werden</translation>
    </message>
    <message>
        <source>Pfad auswählen</source>
        <translation>Pfad auswählen</translation>
    </message>
    <message>
        <source>Externe Programme</source>
        <translation>Externe Programme</translation>
    </message>
    <message>
        <source>Bildbearbeiter</source>
        <translation>Bildbearbeiter</translation>
    </message>
    <message>
        <source>Bildbearbeiter CS6</source>
        <translation>Bildbearbeiter CS6</translation>
    </message>
    <message>
        <source>Bildbearbeiter LR4</source>
        <translation>Bildbearbeiter LR4</translation>
    </message>
    <message>
        <source>Bildbearbeiter ELE11</source>
        <translation>Bildbearbeiter ELE11</translation>
    </message>
    <message>
        <source>EXTERNAL_EDITOR</source>
        <translation>Programm, an das Ergebnisbilder zur Weiterbearbeitung gesendet werden</translation>
    </message>
    <message>
        <source>Programm auswählen</source>
        <translation>Programm auswählen</translation>
    </message>
    <message>
        <source>Gamma Optionen</source>
        <translation>Gamma Optionen</translation>
    </message>
    <message>
        <source>Tooltip HDR Gamma Wert</source>
        <translation>Gammawert für Fließkomma-Bildformate</translation>
    </message>
    <message>
        <source>HDR Gamma-Wert</source>
        <translation>HDR Gamma-Wert</translation>
    </message>
    <message>
        <source>Wird nur bei Fließkomma-Bildformaten genutzt.</source>
        <translation>Wird nur bei Fließkomma-Bildformaten genutzt.</translation>
    </message>
    <message>
        <source>HDR-Gamma in der Bildanzeige</source>
        <translation>HDR-Gamma in der Bildanzeige</translation>
    </message>
    <message>
        <source>Tooltip HDR Gamma View</source>
        <translation>Zeigt das Bild mit dem HDR-Gammawert an</translation>
    </message>
    <message>
        <source>Sprache</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Deutsch</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>English GB</source>
        <translation>Englisch (GB)</translation>
    </message>
    <message>
        <source>English US</source>
        <translation>Englisch (US)</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Französisch</translation>
    </message>
    <message>
        <source>Italian</source>
        <translation>Italienisch</translation>
    </message>
    <message>
        <source>Espanol</source>
        <translation>Spanisch</translation>
    </message>
    <message>
        <source>Anzeigesprache</source>
        <translation>Anzeigesprache</translation>
    </message>
    <message>
        <source>Erfordert einen Neustart des Programms.</source>
        <translation>Erfordert einen Neustart des Programms.</translation>
    </message>
    <message>
        <source>GPU Beschleunigung</source>
        <translation>GPU Beschleunigung</translation>
    </message>
    <message>
        <source>OpenCL verwenden</source>
        <translation>OpenCL verwenden</translation>
    </message>
    <message>
        <source>OpenCL aktivieren/deaktivieren</source>
        <translation>OpenCL aktivieren/deaktivieren</translation>
    </message>
    <message>
        <source>OpenCL nicht verfügbar</source>
        <translation>OpenCL nicht verfügbar</translation>
    </message>
    <message>
        <source>Groupbox ToolTips</source>
        <translation>Tooltips</translation>
    </message>
    <message>
        <source>ToolTips Aktivieren</source>
        <translation>Tooltips anzeigen</translation>
    </message>
    <message>
        <source>ToolTips aktivieren/deaktivieren</source>
        <translation>Tooltips ein- oder ausschalten</translation>
    </message>
    <message>
        <source>Stufe</source>
        <translation>Stufe</translation>
    </message>
    <message>
        <source>aus</source>
        <translation>aus</translation>
    </message>
    <message>
        <source>hoch</source>
        <translation>hoch</translation>
    </message>
    <message>
        <source>Tooltip Projektkompression</source>
        <translation>Wie stark Projektdateien komprimiert werden</translation>
    </message>
    <message>
        <source>Kompression</source>
        <translation>Kompression</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Undo Stufen in Projekten speichern</source>
        <translation>Rückgängig-Stufen in Projekten speichern</translation>
    </message>
    <message>
        <source>Tooltip Undo in Projekten speichern</source>
        <translation>Speichert die Rückgängig-Stufen mit dem Projekt</translation>
    </message>
    <message>
        <source>beliebig</source>
        <translation>beliebig</translation>
    </message>
    <message>
        <source>tooltip m_pUndoMaxAmount</source>
        <translation>Höchstzahl der Rückgängig-Stufen</translation>
    </message>
    <message>
        <source>Tooltip UndoSafetySpeicherplatz</source>
        <translation>Freier Speicherplatz, der beim Speichern von Rückgängig-Stufen bleiben muss</translation>
    </message>
    <message>
        <source>Undo-Speicherung</source>
        <translation>Rückgängig-Speicherung</translation>
    </message>
    <message>
        <source>maximale Undo-Stufen</source>
        <translation>maximale Rückgängig-Stufen</translation>
    </message>
    <message>
        <source>minimal freier Speicherplatz</source>
        <translation>minimal freier Speicherplatz</translation>
    </message>
    <message>
        <source>Groupbox Previewgröße</source>
        <translation>Vorschaugröße</translation>
    </message>
    <message>
        <source>1:1 Pixel</source>
        <translation>1:1 Pixel</translation>
    </message>
    <message>
        <source>Tooltip 1:1 Pixel</source>
        <translation>Die Vorschau zeigt jedes Bildpixel</translation>
    </message>
    <message>
        <source>schnell</source>
        <translation>schnell</translation>
    </message>
    <message>
        <source>Tooltip Schnell</source>
        <translation>Kleine Vorschau für schnelle Berechnung</translation>
    </message>
    <message>
        <source>Megapixel</source>
        <translation>Megapixel</translation>
    </message>
    <message>
        <source>Tooltip HDR Preview Size</source>
        <translation>Größe der Vorschau in Megapixeln</translation>
    </message>
    <message>
        <source>Previewgröße</source>
        <translation>Vorschaugröße</translation>
    </message>
    <message>
        <source>Qualität</source>
        <translation>Qualität</translation>
    </message>
    <message>
        <source>Warnung CalcOptions</source>
        <translation>Diese Einstellungen beeinflussen Qualität und Geschwindigkeit aller Berechnungen.</translation>
    </message>
    <message>
        <source>Berechnungsqualität</source>
        <translation>Berechnungsqualität</translation>
    </message>
    <message>
        <source>minimal</source>
        <translation>minimal</translation>
    </message>
    <message>
        <source>maximal</source>
        <translation>maximal</translation>
    </message>
    <message>
        <source>m_pQualitySlider</source>
        <translation>Genauigkeit der Berechnung</translation>
    </message>
    <message>
        <source>Superquadrik</source>
        <translation>Superquadrik</translation>
    </message>
    <message>
        <source>klein</source>
        <translation>klein</translation>
    </message>
    <message>
        <source>groß</source>
        <translation>groß</translation>
    </message>
    <message>
        <source>m_pSuperquadricSlider</source>
        <translation>Form des Berechnungskerns</translation>
    </message>
    <message>
        <source>m_pQualityLabel</source>
        <translation>Form und Größe des Berechnungskerns</translation>
    </message>
    <message>
        <source>Abtastrate</source>
        <translation>Abtastrate</translation>
    </message>
    <message>
        <source>niedrig</source>
        <translation>niedrig</translation>
    </message>
    <message>
        <source>normal</source>
        <translation>normal</translation>
    </message>
    <message>
        <source>ultra</source>
        <translation>ultra</translation>
    </message>
    <message>
        <source>Tooltip Abtastrate low</source>
        <translation>Wie dicht das Bild abgetastet wird</translation>
    </message>
    <message>
        <source>HDR Optionen</source>
        <translation>HDR Optionen</translation>
    </message>
    <message>
        <source>Linear</source>
        <translation>Linear</translation>
    </message>
    <message>
        <source>Bilinear</source>
        <translation>Bilinear</translation>
    </message>
    <message>
        <source>Trilinear</source>
        <translation>Trilinear</translation>
    </message>
    <message>
        <source>Quadlinear</source>
        <translation>Quadlinear</translation>
    </message>
    <message>
        <source>m_pBlurModeComboBox</source>
        <translation>Art der Glättung</translation>
    </message>
    <message>
        <source>Glättungsmodus</source>
        <translation>Glättungsmodus</translation>
    </message>
    <message>
        <source>Belichtungskurve</source>
        <translation>Belichtungskurve</translation>
    </message>
    <message>
        <source>dunkel</source>
        <translation>dunkel</translation>
    </message>
    <message>
        <source>hell</source>
        <translation>hell</translation>
    </message>
    <message>
        <source>m_pOptimizeSlider</source>
        <translation>Verlauf der Belichtungskurve</translation>
    </message>
    <message>
        <source>m_pOptimizeLabel</source>
        <translation>Die Belichtungskurve</translation>
    </message>
    <message>
        <source>Tonemapping Optionen</source>
        <translation>Tonemapping Optionen</translation>
    </message>
    <message>
        <source>Iterationen</source>
        <translation>Iterationen</translation>
    </message>
    <message>
        <source>keine</source>
        <translation>keine</translation>
    </message>
    <message>
        <source>Tooltip Options m_pTM3dRSlider</source>
        <translation>Wie oft das Tonemapping wiederholt wird</translation>
    </message>
    <message>
        <source>Luminanzkonvertierung</source>
        <translation>Luminanzkonvertierung</translation>
    </message>
    <message>
        <source>Benutzer</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>SDTV</source>
        <translation>SDTV</translation>
    </message>
    <message>
        <source>HDTV</source>
        <translation>HDTV</translation>
    </message>
    <message>
        <source>m_pLuminancePresetsComboBox</source>
        <translation>Voreingestellte Gewichte der Farbkanäle</translation>
    </message>
    <message>
        <source>Voreinstellungen</source>
        <translation>Voreinstellungen</translation>
    </message>
    <message>
        <source>Rot</source>
        <translation>Rot</translation>
    </message>
    <message>
        <source>m_pLuminanceRSlider</source>
        <translation>Anteil des Rotkanals an der Helligkeit</translation>
    </message>
    <message>
        <source>Grün</source>
        <translation>Grün</translation>
    </message>
    <message>
        <source>m_pLuminanceGSlider</source>
        <translation>Anteil des Grünkanals an der Helligkeit</translation>
    </message>
    <message>
        <source>Blau</source>
        <translation>Blau</translation>
    </message>
    <message>
        <source>m_pLuminanceBSlider</source>
        <translation>Anteil des Blaukanals an der Helligkeit</translation>
    </message>
    <message>
        <source>m_pLuminanceColorLabel</source>
        <translation>Das Farbrad</translation>
    </message>
    <message>
        <source>m_pLuminanceGrayLabel</source>
        <translation>Das Farbrad in Graustufen mit den gewählten Gewichten</translation>
    </message>
    <message>
        <source>Die Einstellungen konnten nicht gespeichert werden.</source>
        <translation>Die Einstellungen konnten nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Programme (*)</source>
        <translation>Programme (*)</translation>
    </message>
    <message>
        <source>HDROptionsWindow Programm orvane</source>
        <translation>&lt;h3&gt;Programm&lt;/h3&gt;&lt;p&gt;Hier legen Sie die Standardordner, die externen Bildbearbeiter und die Anzeigesprache fest.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>HDROptionsWindow Compression</source>
        <translation>&lt;p&gt;Die Kompression bestimmt, wie stark Projektdateien verkleinert werden.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>HDROptionsWindow Previewsize</source>
        <translation>&lt;p&gt;Die Vorschaugröße bestimmt, mit wie vielen Megapixeln die Vorschau berechnet wird.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>HDROptionsWindow Berechnung orvane</source>
        <translation>&lt;h3&gt;Berechnung&lt;/h3&gt;&lt;p&gt;Qualität, Abtastrate und Luminanzgewichte bestimmen Genauigkeit und Geschwindigkeit der Berechnung.&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>HDRRAWDevelopmentWindow</name>
    <message>
        <source>RAW-Entwicklung orvane</source>
        <translation>RAW-Entwicklung</translation>
    </message>
    <message>
        <source>RAW auf Standardwerte zurücksetzen</source>
        <translation>Alle Einstellungen auf Standardwerte zurücksetzen</translation>
    </message>
    <message>
        <source>Fenster immer anzeigen</source>
        <translation>Fenster immer anzeigen</translation>
    </message>
    <message>
        <source>Tooltip Fenster immer anzeigen</source>
        <translation>Zeigt dieses Fenster vor jedem neuen Bild</translation>
    </message>
    <message>
        <source>RAW Bestätigen</source>
        <translation>Einstellungen bestätigen</translation>
    </message>
    <message>
        <source>ImageType</source>
        <translation>Motiv</translation>
    </message>
    <message>
        <source>Tooltip Groupbox ImageType</source>
        <translation>Art des Motivs</translation>
    </message>
    <message>
        <source>Tooltip ImageType Landschaft</source>
        <translation>Landschaft</translation>
    </message>
    <message>
        <source>Tooltip ImageType Architektur</source>
        <translation>Architektur</translation>
    </message>
    <message>
        <source>Tooltip ImageType Nachtaufnahme</source>
        <translation>Nachtaufnahme</translation>
    </message>
    <message>
        <source>Tooltip ImageType Portrait</source>
        <translation>Porträt</translation>
    </message>
    <message>
        <source>Tooltip ImageType alteGewölbe</source>
        <translation>Alte Gewölbe</translation>
    </message>
    <message>
        <source>Tooltip ImageType Innenaufnahmen</source>
        <translation>Innenaufnahme</translation>
    </message>
    <message>
        <source>Tooltip ImageType Botanik</source>
        <translation>Pflanzen</translation>
    </message>
    <message>
        <source>Tooltip ImageType Gewaesser</source>
        <translation>Gewässer</translation>
    </message>
    <message>
        <source>Tooltip ImageType Makroaufnahme</source>
        <translation>Makroaufnahme</translation>
    </message>
    <message>
        <source>Skalierung</source>
        <translation>Skalierung</translation>
    </message>
    <message>
        <source>RAW Skalierung Groupbox</source>
        <translation>Größe des geladenen Bildes</translation>
    </message>
    <message>
        <source>RAW Skalierung Spinbox</source>
        <translation>Anteil der Pixelzahl in Prozent</translation>
    </message>
    <message>
        <source>1st order BSpline</source>
        <translation>B-Spline erster Ordnung</translation>
    </message>
    <message>
        <source>bilinear</source>
        <translation>bilinear</translation>
    </message>
    <message>
        <source>cubic bspline</source>
        <translation>kubischer B-Spline</translation>
    </message>
    <message>
        <source>cubic</source>
        <translation>kubisch</translation>
    </message>
    <message>
        <source>O-Spline</source>
        <translation>O-Spline</translation>
    </message>
    <message>
        <source>sinc filter</source>
        <translation>Sinc-Filter</translation>
    </message>
    <message>
        <source>RAW Skalierung Methode</source>
        <translation>Verfahren der Skalierung</translation>
    </message>
    <message>
        <source>Farbraum</source>
        <translation>Farbraum</translation>
    </message>
    <message>
        <source>RAW Farbraum Groupbox</source>
        <translation>Wandelt das Bild in den gewählten Farbraum</translation>
    </message>
    <message>
        <source>Colorspace sRGB</source>
        <translation>sRGB</translation>
    </message>
    <message>
        <source>Colorspace Adobe RGB</source>
        <translation>Adobe RGB</translation>
    </message>
    <message>
        <source>Colorspace ProPhoto RGB</source>
        <translation>ProPhoto RGB</translation>
    </message>
    <message>
        <source>Colorspace Apple RGB</source>
        <translation>Apple RGB</translation>
    </message>
    <message>
        <source>Colorspace Best RGB</source>
        <translation>Best RGB</translation>
    </message>
    <message>
        <source>Colorspace Wide Gamut RGB</source>
        <translation>Wide Gamut RGB</translation>
    </message>
    <message>
        <source>Colorspace Colormatch RGB</source>
        <translation>ColorMatch RGB</translation>
    </message>
    <message>
        <source>Colorspace NTSC RGB</source>
        <translation>NTSC RGB</translation>
    </message>
    <message>
        <source>Colorspace PAL/SECAM RGB</source>
        <translation>PAL/SECAM RGB</translation>
    </message>
    <message>
        <source>Colorspace Beta RGB</source>
        <translation>Beta RGB</translation>
    </message>
    <message>
        <source>Colorspace Bruce RGB</source>
        <translation>Bruce RGB</translation>
    </message>
    <message>
        <source>Colorspace CIE RGB</source>
        <translation>CIE RGB</translation>
    </message>
    <message>
        <source>Colorspace Don RGB 4</source>
        <translation>Don RGB 4</translation>
    </message>
    <message>
        <source>Colorspace ECI RGB</source>
        <translation>ECI RGB</translation>
    </message>
    <message>
        <source>Colorspace Ekta Space PS5</source>
        <translation>Ekta Space PS5</translation>
    </message>
    <message>
        <source>Colorspace SMPTE-C RGB</source>
        <translation>SMPTE-C RGB</translation>
    </message>
    <message>
        <source>RAW Farbraum</source>
        <translation>Farbraum, in den das Bild gewandelt wird</translation>
    </message>
    <message>
        <source>Weißabgleich</source>
        <translation>Weißabgleich</translation>
    </message>
    <message>
        <source>RAW WhiteBalance Groupbox</source>
        <translation>Gleicht die Farbtemperatur des Lichts aus</translation>
    </message>
    <message>
        <source>RAW WhiteBalance Listbox</source>
        <translation>Lichtquelle der Aufnahme</translation>
    </message>
    <message>
        <source>automatisch</source>
        <translation>automatisch</translation>
    </message>
    <message>
        <source>Kerzenschein</source>
        <translation>Kerzenschein</translation>
    </message>
    <message>
        <source>Glühbirne 60 Watt</source>
        <translation>Glühbirne 60 Watt</translation>
    </message>
    <message>
        <source>Glühbirne 100 Watt</source>
        <translation>Glühbirne 100 Watt</translation>
    </message>
    <message>
        <source>Glühbirne 200 Watt</source>
        <translation>Glühbirne 200 Watt</translation>
    </message>
    <message>
        <source>Halogenlampe</source>
        <translation>Halogenlampe</translation>
    </message>
    <message>
        <source>Leuchtstofflampe</source>
        <translation>Leuchtstofflampe</translation>
    </message>
    <message>
        <source>Morgen-/Abendsonne</source>
        <translation>Morgen-/Abendsonne</translation>
    </message>
    <message>
        <source>Vor-/Nachmittagssonne</source>
        <translation>Vor-/Nachmittagssonne</translation>
    </message>
    <message>
        <source>Mittagssonne</source>
        <translation>Mittagssonne</translation>
    </message>
    <message>
        <source>bedeckter Himmel</source>
        <translation>bedeckter Himmel</translation>
    </message>
    <message>
        <source>Nebel</source>
        <translation>Nebel</translation>
    </message>
    <message>
        <source>Blauer Himmel (Schatten)</source>
        <translation>Blauer Himmel (Schatten)</translation>
    </message>
    <message>
        <source>nördliches Himmelslicht</source>
        <translation>nördliches Himmelslicht</translation>
    </message>
    <message>
        <source>Farbtemperatur</source>
        <translation>Farbtemperatur</translation>
    </message>
    <message>
        <source>RAW WhiteBalance Temperatur Slider</source>
        <translation>Farbtemperatur in Kelvin</translation>
    </message>
    <message>
        <source>Entrauschen</source>
        <translation>Entrauschen</translation>
    </message>
    <message>
        <source>RAW DeNoise Groupbox</source>
        <translation>Entfernt Bildrauschen</translation>
    </message>
    <message>
        <source>Qualität normal</source>
        <translation>Qualität normal</translation>
    </message>
    <message>
        <source>Qualität hoch</source>
        <translation>Qualität hoch</translation>
    </message>
    <message>
        <source>Qualität ultra</source>
        <translation>Qualität ultra</translation>
    </message>
    <message>
        <source>Tooltip DeNoise Quality normal</source>
        <translation>Normales Entrauschen</translation>
    </message>
    <message>
        <source>Tooltip DeNoise Quality hoch</source>
        <translation>Gründliches Entrauschen</translation>
    </message>
    <message>
        <source>Tooltip DeNoise Quality ultra</source>
        <translation>Sehr gründliches Entrauschen</translation>
    </message>
    <message>
        <source>Schärfe</source>
        <translation>Schärfe</translation>
    </message>
    <message>
        <source>scharf</source>
        <translation>scharf</translation>
    </message>
    <message>
        <source>weich</source>
        <translation>weich</translation>
    </message>
    <message>
        <source>RAW DeNoise Slider Schärfe</source>
        <translation>Schärfe des entrauschten Bildes</translation>
    </message>
    <message>
        <source>dunkle Bilder stärker entrauschen</source>
        <translation>dunkle Bilder stärker entrauschen</translation>
    </message>
    <message>
        <source>RAW DeNoise dunklere Bilder</source>
        <translation>Dunkle Bilder werden stärker entrauscht</translation>
    </message>
    <message>
        <source>Hotpixel korrigieren</source>
        <translation>Hotpixel korrigieren</translation>
    </message>
    <message>
        <source>RAW DeNoise HotPixel</source>
        <translation>Entfernt einzelne helle Fehlpixel</translation>
    </message>
    <message>
        <source>Optimierung der Belichtung</source>
        <translation>Optimierung der Belichtung</translation>
    </message>
    <message>
        <source>RAW Optimize Groupbox</source>
        <translation>Verbessert die Belichtung der Bilder</translation>
    </message>
    <message>
        <source>Belichtung optimieren</source>
        <translation>Belichtung optimieren</translation>
    </message>
    <message>
        <source>dunkle Bereiche farblich optimieren</source>
        <translation>dunkle Bereiche farblich optimieren</translation>
    </message>
    <message>
        <source>Details in Lichtern extrahieren</source>
        <translation>Details in Lichtern extrahieren</translation>
    </message>
    <message>
        <source>original Sensordaten verwenden (RAW)</source>
        <translation>original Sensordaten verwenden (RAW)</translation>
    </message>
    <message>
        <source>RAW Optimize Belichtung optimieren</source>
        <translation>Gleicht die Belichtung aus</translation>
    </message>
    <message>
        <source>RAW Optimize Darkgrey</source>
        <translation>Verbessert die Farben dunkler Bereiche</translation>
    </message>
    <message>
        <source>RAW Optimize Lights</source>
        <translation>Holt Details aus hellen Bereichen</translation>
    </message>
    <message>
        <source>RAW Optimize SensorData</source>
        <translation>Verwendet die Rohdaten des Sensors</translation>
    </message>
    <message>
        <source>Ausrichtung</source>
        <translation>Ausrichtung</translation>
    </message>
    <message>
        <source>RAW Alignment Groupbox</source>
        <translation>Richtet die Bilder einer Belichtungsreihe aufeinander aus</translation>
    </message>
    <message>
        <source>Qualität schnell</source>
        <translation>Qualität schnell</translation>
    </message>
    <message>
        <source>Tooltip Align Quality low</source>
        <translation>Schnelle Ausrichtung</translation>
    </message>
    <message>
        <source>Tooltip Align Quality normal</source>
        <translation>Normale Ausrichtung</translation>
    </message>
    <message>
        <source>Tooltip Align Quality high</source>
        <translation>Genaue Ausrichtung</translation>
    </message>
    <message>
        <source>Tooltip Align Quality Ultra</source>
        <translation>Sehr genaue Ausrichtung</translation>
    </message>
    <message>
        <source>automatischer Beschnitt ausgerichteter Bilder</source>
        <translation>automatischer Beschnitt ausgerichteter Bilder</translation>
    </message>
    <message>
        <source>RAW automatischer Beschnitt</source>
        <translation>Schneidet die Ränder ausgerichteter Bilder ab</translation>
    </message>
    <message>
        <source>Interpolation keine</source>
        <translation>keine Interpolation</translation>
    </message>
    <message>
        <source>Interpolation linear</source>
        <translation>lineare Interpolation</translation>
    </message>
    <message>
        <source>Interpolation quadratisch</source>
        <translation>quadratische Interpolation</translation>
    </message>
    <message>
        <source>Interpolation kubisch</source>
        <translation>kubische Interpolation</translation>
    </message>
    <message>
        <source>Interpolation S-Kurve</source>
        <translation>Interpolation mit S-Kurve</translation>
    </message>
    <message>
        <source>Interpolation S-Kurve quadratisch</source>
        <translation>quadratische Interpolation mit S-Kurve</translation>
    </message>
    <message>
        <source>Interpolation S-Kurve kubisch</source>
        <translation>kubische Interpolation mit S-Kurve</translation>
    </message>
    <message>
        <source>RAW tooltip Ausrichtungsartefakte reduzieren</source>
        <translation>Verringert Artefakte der Ausrichtung</translation>
    </message>
    <message>
        <source>Verschiebung korrigieren</source>
        <translation>Verschiebung korrigieren</translation>
    </message>
    <message>
        <source>Kamerarotation korrigieren</source>
        <translation>Kamerarotation korrigieren</translation>
    </message>
    <message>
        <source>Kamerazoom korrigieren</source>
        <translation>Kamerazoom korrigieren</translation>
    </message>
    <message>
        <source>Bewegung/ Scherung/ Drehung korrigieren</source>
        <translation>Bewegung/ Scherung/ Drehung korrigieren</translation>
    </message>
    <message>
        <source>Mikrodetails korrigieren</source>
        <translation>Mikrodetails korrigieren</translation>
    </message>
    <message>
        <source>RAW Align Verschiebung</source>
        <translation>Gleicht Verschiebungen zwischen den Bildern aus</translation>
    </message>
    <message>
        <source>RAW Align Rotate</source>
        <translation>Gleicht Drehung und Zoom der Kamera aus</translation>
    </message>
    <message>
        <source>RAW Align Ghosting/Details</source>
        <translation>Gleicht Bewegungen im Bild aus</translation>
    </message>
    <message>
        <source>RAW Align Mikrodetails</source>
        <translation>Gleicht feinste Verschiebungen aus</translation>
    </message>
    <message>
        <source>Genauigkeit</source>
        <translation>Genauigkeit</translation>
    </message>
    <message>
        <source>gering</source>
        <translation>gering</translation>
    </message>
    <message>
        <source>hoch</source>
        <translation>hoch</translation>
    </message>
    <message>
        <source>RAW Align Genauigkeit Slider</source>
        <translation>Genauigkeit der Ausrichtung</translation>
    </message>
    <message>
        <source>Suchradius</source>
        <translation>Suchradius</translation>
    </message>
    <message>
        <source>RAW Align Suchradius Slider</source>
        <translation>Wie weit nach Verschiebungen gesucht wird</translation>
    </message>
    <message>
        <source>genetischen Algorithmus verwenden</source>
        <translation>genetischen Algorithmus verwenden</translation>
    </message>
    <message>
        <source>RAW genetischer Algorithmus</source>
        <translation>Sucht die Ausrichtung mit einem genetischen Verfahren</translation>
    </message>
    <message>
        <source>Geisterbildkorrektur</source>
        <translation>Geisterbildkorrektur</translation>
    </message>
    <message>
        <source>RAW DeGhost Groupbox</source>
        <translation>Entfernt Geisterbilder bewegter Objekte</translation>
    </message>
    <message>
        <source>use local MTB</source>
        <translation>lokales MTB verwenden</translation>
    </message>
    <message>
        <source>tooltip use local MTB</source>
        <translation>Vergleicht die Bilder abschnittsweise</translation>
    </message>
    <message>
        <source>schwach</source>
        <translation>schwach</translation>
    </message>
    <message>
        <source>stark</source>
        <translation>stark</translation>
    </message>
    <message>
        <source>RAW DeGhost Slider Schärfe</source>
        <translation>Stärke der Geisterbildkorrektur</translation>
    </message>
    <message>
        <source>panorama checkbox</source>
        <translation>Panorama-Quelle</translation>
    </message>
    <message>
        <source>tooltip panorama checkbox</source>
        <translation>Die Bilder sind Teile eines Panoramas</translation>
    </message>
    <message>
        <source>HDRRAWDevelopmentWindow orvane Topic</source>
        <translation>&lt;h3&gt;RAW-Entwicklung&lt;/h3&gt;</translation>
    </message>
    <message>
        <source>HDRRAWDevelopmentWindow orvane</source>
        <translation>&lt;p&gt;Wählen Sie den Farbraum und den Weißabgleich, mit denen RAW-Bilder entwickelt werden.&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>HDRMainWindow</name>
    <message>
        <source>Bitte nur eine Datei einladen.</source>
        <translation>Bitte nur eine Datei einladen.</translation>
    </message>
</context>
<context>
    <name>SplashScreen</name>
    <message>
        <source>Initialisiere System</source>
        <translation>Initialisiere System</translation>
    </message>
</context>
<context>
    <name>WindowsRegistryHelper</name>
    <message>
        <source>Orvane Kestova Projektdatei</source>
        <translation>Orvane Kestova Projektdatei</translation>
    </message>
</context>
<context>
    <name>HDRBatchWindow</name>
    <message>
        <source>Quelldaten</source>
        <translation>Quelldaten</translation>
    </message>
    <message>
        <source>Quellordner:</source>
        <translation>Quellordner:</translation>
    </message>
    <message>
        <source>Tooltip Quellpfad auswählen</source>
        <translation>Den Ordner mit den Bildern wählen, die verarbeitet werden sollen.</translation>
    </message>
    <message>
        <source>Unterverzeichnisse einbeziehen</source>
        <translation>Unterverzeichnisse einbeziehen</translation>
    </message>
    <message>
        <source>Checkbox rekursiv</source>
        <translation>Auch die Bilder aller Unterordner des Quellordners aufnehmen.</translation>
    </message>
    <message>
        <source>Ausgabedaten</source>
        <translation>Ausgabedaten</translation>
    </message>
    <message>
        <source>Zielordner:</source>
        <translation>Zielordner:</translation>
    </message>
    <message>
        <source>Tooltip Ausgabepfad auswählen</source>
        <translation>Den Ordner wählen, in den die Ergebnisbilder geschrieben werden.</translation>
    </message>
    <message>
        <source>Zielformat:</source>
        <translation>Zielformat:</translation>
    </message>
    <message>
        <source>Speicherformat wählen</source>
        <translation>Das Dateiformat der Ergebnisbilder wählen.</translation>
    </message>
    <message>
        <source>Verarbeitung</source>
        <translation>Verarbeitung</translation>
    </message>
    <message>
        <source>HDR Vorbereitung orvane:</source>
        <translation>HDR-Vorbereitung:</translation>
    </message>
    <message>
        <source>Tooltip HDR Vorbereiten orvane</source>
        <translation>Die RAW-Entwicklung und Vorbereitung der Bilder einstellen.</translation>
    </message>
    <message>
        <source>Batch HDR Preset</source>
        <translation>Die HDR-Voreinstellung für alle Bilder wählen.</translation>
    </message>
    <message>
        <source>360 Grad Panorama mode</source>
        <translation>360-Grad-Panoramamodus</translation>
    </message>
    <message>
        <source>tooltip 360 Grad Panorama mode</source>
        <translation>Die Bilder als 360-Grad-Panoramen behandeln, deren Ränder ineinander übergehen.</translation>
    </message>
    <message>
        <source>PP Voreinstellung Vexa/Orvane:</source>
        <translation>Voreinstellung:</translation>
    </message>
    <message>
        <source>Batch PostProcessing Preset</source>
        <translation>Die Nachbearbeitung wählen, die auf jedes Ergebnis angewandt wird.</translation>
    </message>
    <message>
        <source>Bilder</source>
        <translation>Bilder</translation>
    </message>
    <message>
        <source>Batch Einzelbildbereich</source>
        <translation>Die gefundenen Bilder mit Vorschau; nur angehakte Bilder werden verarbeitet.</translation>
    </message>
    <message>
        <source>Stapelverarbeitung auf Standardwerte zurücksetzen</source>
        <translation>Stapelverarbeitung auf Standardwerte zurücksetzen</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Stapelverarbeitung Abbrechen</source>
        <translation>Das Fenster schließen, ohne etwas zu verarbeiten.</translation>
    </message>
    <message>
        <source>Stapelverarbeitung starten</source>
        <translation>Alle angehakten Bilder verarbeiten und in den Zielordner schreiben.</translation>
    </message>
    <message>
        <source>Batchbutton Beenden</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Browser beenden</source>
        <translation>Den Bilddaten-Browser schließen.</translation>
    </message>
    <message>
        <source>Stapelverarbeitung</source>
        <translation>Stapelverarbeitung</translation>
    </message>
    <message>
        <source>Bilddaten-Browser</source>
        <translation>Bilddaten-Browser</translation>
    </message>
    <message>
        <source>HDRBatchWindow Infotext orvane</source>
        <translation>&lt;h3&gt;Stapelverarbeitung&lt;/h3&gt;&lt;p&gt;Wählen Sie einen Quellordner: jedes Bild darin erscheint als eigene Reihe mit Vorschau. Wählen Sie Zielordner, Format und Voreinstellung und starten Sie die Verarbeitung; angehakte Bilder werden in voller Größe berechnet und gespeichert.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>HDRBatchWindowBrowser Infotext orvane</source>
        <translation>&lt;h3&gt;Bilddaten-Browser&lt;/h3&gt;&lt;p&gt;Wählen Sie einen Ordner, um seine Bilder zu sehen. Über das Kontextmenü eines Bildes öffnen Sie es als Projekt.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Bitte gültigen Quell &amp; Zielordner wählen...</source>
        <translation>Bitte gültigen Quell- und Zielordner wählen...</translation>
    </message>
    <message>
        <source>Starten</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>Quellpfad auswählen</source>
        <translation>Quellordner auswählen</translation>
    </message>
    <message>
        <source>Zielpfad auswählen</source>
        <translation>Zielordner auswählen</translation>
    </message>
    <message>
        <source>starte...</source>
        <translation>starte...</translation>
    </message>
    <message>
        <source>Der Quellordner wird nach Dateien durchsucht.</source>
        <translation>Der Quellordner wird nach Dateien durchsucht.</translation>
    </message>
    <message>
        <source>Der Quellordner enthält keine Bilddateien.</source>
        <translation>Der Quellordner enthält keine Bilddateien.</translation>
    </message>
    <message>
        <source>Order wird nach Bildmaterial durchsucht...</source>
        <translation>Der Ordner wird nach Bildern durchsucht...</translation>
    </message>
    <message>
        <source>Previews der gefundenen Bilder werden erzeugt...</source>
        <translation>Vorschauen der gefundenen Bilder werden erzeugt...</translation>
    </message>
    <message>
        <source>Bilder anpassen oder Berechnung starten</source>
        <translation>Bilder anpassen oder Berechnung starten</translation>
    </message>
    <message>
        <source>Progress Stapelverarbeitung starten</source>
        <translation>Stapelverarbeitung wird gestartet</translation>
    </message>
    <message>
        <source>Wird abgebrochen</source>
        <translation>Wird abgebrochen</translation>
    </message>
    <message>
        <source>Datei kann nicht gelesen werden</source>
        <translation>Datei kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>Übersprungene Dateien: %1</source>
        <translation>Übersprungene Dateien: %1</translation>
    </message>
    <message>
        <source>Fertig: %1 geschrieben, %2 übersprungen</source>
        <translation>Fertig: %1 geschrieben, %2 übersprungen</translation>
    </message>
    <message>
        <source>Abgebrochen: %1 geschrieben, %2 übersprungen</source>
        <translation>Abgebrochen: %1 geschrieben, %2 übersprungen</translation>
    </message>
</context>
<context>
    <name>HDRBatchExposureWidget</name>
    <message>
        <source>gefundene Belichtungsreihe orvane</source>
        <translation>Gefundenes Bild: nur angehakte Bilder werden verarbeitet. Das Kontextmenü bietet weitere Befehle.</translation>
    </message>
    <message>
        <source>gefundene Belichtungsreihe orvane Browser</source>
        <translation>Gefundenes Bild: über das Kontextmenü als Projekt öffnen.</translation>
    </message>
    <message>
        <source>Als Projekt öffnen</source>
        <translation>Als Projekt öffnen</translation>
    </message>
    <message>
        <source>Bild deaktivieren</source>
        <translation>Bild deaktivieren</translation>
    </message>
    <message>
        <source>Bild entfernen</source>
        <translation>Bild entfernen</translation>
    </message>
</context>
<context>
    <name>HDRBatchProcessThread</name>
    <message>
        <source>abgeschlossen</source>
        <translation>abgeschlossen</translation>
    </message>
    <message>
        <source>geschätze Restzeit</source>
        <translation>geschätzte Restzeit</translation>
    </message>
    <message>
        <source>Minuten</source>
        <translation>Minuten</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Minute</translation>
    </message>
    <message>
        <source>Sekunden</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <source>Sekunde</source>
        <translation>Sekunde</translation>
    </message>
    <message>
        <source>Bildvorbereitung</source>
        <translation>Bildvorbereitung</translation>
    </message>
    <message>
        <source>Post Processing</source>
        <translation>Nachbearbeitung</translation>
    </message>
    <message>
        <source>Belichtungsreihe konnte nicht geladen werden.</source>
        <translation>Belichtungsreihe konnte nicht geladen werden.</translation>
    </message>
    <message>
        <source>Speichere</source>
        <translation>Speichere</translation>
    </message>
    <message>
        <source>Ergebnis konnte nicht gespeichert werden</source>
        <translation>Ergebnis konnte nicht gespeichert werden</translation>
    </message>
</context>
<context>
    <name>HDRPresetsDockWidget</name>
    <message>
        <source>Alle</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Benutzer</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Natürlich</source>
        <translation>Natürlich</translation>
    </message>
    <message>
        <source>Surreal</source>
        <translation>Surreal</translation>
    </message>
    <message>
        <source>Landschaft</source>
        <translation>Landschaft</translation>
    </message>
    <message>
        <source>Architektur</source>
        <translation>Architektur</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>Portrait</translation>
    </message>
    <message>
        <source>Künstlerisch</source>
        <translation>Künstlerisch</translation>
    </message>
    <message>
        <source>Kombinieren</source>
        <translation>Kombinieren</translation>
    </message>
    <message>
        <source>tooltip Votreinstellungen kombinieren</source>
        <translation>Kombiniert mehrere Voreinstellungen zu einer neuen.</translation>
    </message>
    <message>
        <source>Preset Import</source>
        <translation>Importieren</translation>
    </message>
    <message>
        <source>Preset Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Tooltip Preset Import</source>
        <translation>Übernimmt Voreinstellungen aus einer Datei.</translation>
    </message>
    <message>
        <source>Tooltip Preset Export</source>
        <translation>Schreibt Voreinstellungen in eine Datei.</translation>
    </message>
    <message>
        <source>tooltip Preset Groupbox</source>
        <translation>Ein Klick auf das Vorschaubild wendet die Voreinstellung an.</translation>
    </message>
    <message>
        <source>Critical error</source>
        <translation>Kritischer Fehler</translation>
    </message>
    <message>
        <source>No post-processing presets found! Please reinstall...</source>
        <translation>Keine Voreinstellungen gefunden! Bitte installieren Sie das Programm neu...</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>HDRPresetsDockWidget orvane</source>
        <translation>&lt;h3&gt;Voreinstellungen&lt;/h3&gt;&lt;p&gt;Jede Kachel zeigt eine Voreinstellung, angewendet auf das geöffnete Bild. Ein Klick auf das Vorschaubild wendet sie an; die Knöpfe daneben kopieren, setzen zurück, speichern, benennen um und löschen eigene Voreinstellungen. Die Knöpfe oben zeigen nur eine Kategorie.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>HDRPresetsDockWidget PresetCombiner</source>
        <translation>&lt;p&gt;„Kombinieren“ fügt mehrere Voreinstellungen zu einer neuen zusammen.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>HDRPresetsDockWidget PresetImportExport</source>
        <translation>&lt;p&gt;Mit „Preset Import“ und „Preset Export“ tauschen Sie Voreinstellungen als Dateien aus.&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>HDRPresetGroupBox</name>
    <message>
        <source>Duplizieren</source>
        <translation>Duplizieren</translation>
    </message>
    <message>
        <source>Zurücksetzen</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Einstellungen speichern</source>
        <translation>Einstellungen speichern</translation>
    </message>
    <message>
        <source>Umbenennen</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Löschen</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Nach oben schieben</source>
        <translation>Nach oben schieben</translation>
    </message>
    <message>
        <source>Nach unten schieben</source>
        <translation>Nach unten schieben</translation>
    </message>
    <message>
        <source>Voreinstellung kopieren</source>
        <translation>Voreinstellung kopieren</translation>
    </message>
    <message>
        <source>Voreinstellung speichern</source>
        <translation>Voreinstellung speichern</translation>
    </message>
    <message>
        <source>Voreinstellung verschieben</source>
        <translation>Voreinstellung verschieben</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Voreinstellung umbenennen</source>
        <translation>Voreinstellung umbenennen</translation>
    </message>
    <message>
        <source>Vergeben sie einen neuen Namen:</source>
        <translation>Vergeben Sie einen neuen Namen:</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Voreinstellung zurücksetzen</source>
        <translation>Voreinstellung zurücksetzen</translation>
    </message>
    <message>
        <source>Soll die Voreinstellung "%1" wirklich zurückgesetzt werden?</source>
        <translation>Soll die Voreinstellung "%1" wirklich zurückgesetzt werden?</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Vergeben sie einen Namen:</source>
        <translation>Vergeben Sie einen Namen:</translation>
    </message>
    <message>
        <source>Kopie</source>
        <translation>Kopie</translation>
    </message>
    <message>
        <source>Voreinstellung löschen</source>
        <translation>Voreinstellung löschen</translation>
    </message>
    <message>
        <source>Soll die Voreinstellung "%1" wirklich gelöscht werden?</source>
        <translation>Soll die Voreinstellung "%1" wirklich gelöscht werden?</translation>
    </message>
    <message>
        <source>Die Voreinstellung konnte nicht gelöscht werden: %1.</source>
        <translation>Die Voreinstellung konnte nicht gelöscht werden: %1.</translation>
    </message>
    <message>
        <source>Die Voreinstellung konnte nicht gespeichert werden: %1.</source>
        <translation>Die Voreinstellung konnte nicht gespeichert werden: %1.</translation>
    </message>
    <message>
        <source>%1 Operatoren sind mehr, als eine Voreinstellung haben darf (höchstens %2)</source>
        <translation>%1 Operatoren sind mehr, als eine Voreinstellung haben darf (höchstens %2)</translation>
    </message>
    <message>
        <source>im Ordner „%1“ darf nichts gelöscht werden</source>
        <translation>im Ordner „%1“ darf nichts gelöscht werden</translation>
    </message>
    <message>
        <source>die Datei wird vom System verwendet</source>
        <translation>die Datei wird vom System verwendet</translation>
    </message>
</context>
<context>
    <name>HDRMainWindow</name>
    <message>
        <source>Voreinstellungen</source>
        <translation>Voreinstellungen</translation>
    </message>
</context>
<context>
    <name>PPPreset</name>
    <message>
        <source>Natürlich ausgewogen</source>
        <translation>Natürlich ausgewogen</translation>
    </message>
    <message>
        <source>Sanfte Details</source>
        <translation>Sanfte Details</translation>
    </message>
    <message>
        <source>Surreales Leuchten</source>
        <translation>Surreales Leuchten</translation>
    </message>
    <message>
        <source>Traumlicht</source>
        <translation>Traumlicht</translation>
    </message>
    <message>
        <source>Klare Landschaft</source>
        <translation>Klare Landschaft</translation>
    </message>
    <message>
        <source>Dramatischer Himmel</source>
        <translation>Dramatischer Himmel</translation>
    </message>
    <message>
        <source>Klare Linien</source>
        <translation>Klare Linien</translation>
    </message>
    <message>
        <source>Beton und Stahl</source>
        <translation>Beton und Stahl</translation>
    </message>
    <message>
        <source>Weiches Portrait</source>
        <translation>Weiches Portrait</translation>
    </message>
    <message>
        <source>Kontrastreiches Portrait</source>
        <translation>Kontrastreiches Portrait</translation>
    </message>
    <message>
        <source>Schwarzweiß</source>
        <translation>Schwarzweiß</translation>
    </message>
    <message>
        <source>Ausgebleicht</source>
        <translation>Ausgebleicht</translation>
    </message>
</context>
<context>
    <name>PPPresetCategory</name>
    <message>
        <source>user</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>natural</source>
        <translation>Natürlich</translation>
    </message>
    <message>
        <source>surreal</source>
        <translation>Surreal</translation>
    </message>
    <message>
        <source>landscape</source>
        <translation>Landschaft</translation>
    </message>
    <message>
        <source>architecture</source>
        <translation>Architektur</translation>
    </message>
    <message>
        <source>portrait</source>
        <translation>Portrait</translation>
    </message>
    <message>
        <source>artistic</source>
        <translation>Künstlerisch</translation>
    </message>
</context>
<context>
    <name>FilmTypes</name>
    <message>
        <source>kein Filmtyp</source>
        <translation>kein Filmtyp</translation>
    </message>
    <message>
        <source>Orvane Klar</source>
        <translation>Orvane Klar</translation>
    </message>
    <message>
        <source>Orvane Sonne</source>
        <translation>Orvane Sonne</translation>
    </message>
    <message>
        <source>Orvane Nebel</source>
        <translation>Orvane Nebel</translation>
    </message>
    <message>
        <source>Orvane Infrarot</source>
        <translation>Orvane Infrarot</translation>
    </message>
</context>
<context>
    <name>HDRPresetsDockWidget</name>
    <message>
        <source>Presets importieren</source>
        <translation>Presets importieren</translation>
    </message>
    <message>
        <source>Importierte Presets:</source>
        <translation>Importierte Presets:</translation>
    </message>
    <message>
        <source>Bereits vorhandene Presets:</source>
        <translation>Bereits vorhandene Presets:</translation>
    </message>
    <message>
        <source>Inkompatible Presets:</source>
        <translation>Inkompatible Presets:</translation>
    </message>
    <message>
        <source>Fehlerhafte Presets:</source>
        <translation>Fehlerhafte Presets:</translation>
    </message>
    <message>
        <source>Preset Import Messagetitle</source>
        <translation>Preset-Import</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>Preset exportieren</source>
        <translation>Preset exportieren</translation>
    </message>
    <message>
        <source>MyPreset</source>
        <translation>Meine Voreinstellung</translation>
    </message>
    <message>
        <source>Nicht gespeicherte Presets:</source>
        <translation>Nicht gespeicherte Presets:</translation>
    </message>
    <message>
        <source>Warnung</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Die Datei &quot;%1&quot; existiert bereits. Ersetzen?</source>
        <translation>Die Datei &quot;%1&quot; existiert bereits. Ersetzen?</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>Nein</translation>
    </message>
</context>
<context>
    <name>HDRPresetCombineWindow</name>
    <message>
        <source>Voreinstellungen kombinieren</source>
        <translation>Voreinstellungen kombinieren</translation>
    </message>
    <message>
        <source>PostProcessing Preset A</source>
        <translation>Erste Voreinstellung (A)</translation>
    </message>
    <message>
        <source>PostProcessing Preset B</source>
        <translation>Zweite Voreinstellung (B)</translation>
    </message>
    <message>
        <source>tooltip Preset Groupbox A</source>
        <translation>Vorschau der ersten Voreinstellung</translation>
    </message>
    <message>
        <source>tooltip Preset Groupbox B</source>
        <translation>Vorschau der zweiten Voreinstellung</translation>
    </message>
    <message>
        <source>tooltip Preset Groupbox Result</source>
        <translation>Vorschau der Kombination: die Operatoren von A, danach die von B</translation>
    </message>
    <message>
        <source>Addieren</source>
        <translation>Addieren</translation>
    </message>
    <message>
        <source>Kombinieren</source>
        <translation>Kombinieren</translation>
    </message>
    <message>
        <source>Kombinieren ausführen</source>
        <translation>Kombination als neue Voreinstellung speichern</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Kombinieren abbrechen</source>
        <translation>Fenster schließen, ohne zu kombinieren</translation>
    </message>
    <message>
        <source>HDRPresetCombineWindow Addition</source>
        <translation>&lt;h3&gt;Voreinstellungen kombinieren&lt;/h3&gt;&lt;p&gt;Wählen Sie oben zwei Voreinstellungen. Die Kombination führt erst alle Operatoren der ersten (A), dann alle der zweiten (B) aus; die große Vorschau zeigt das Ergebnis am geöffneten Bild.&lt;/p&gt;&lt;p&gt;„Kombinieren“ fragt nach einem Namen und legt die Kombination als neue Benutzer-Voreinstellung an.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Vergeben sie einen Namen:</source>
        <translation>Vergeben sie einen Namen:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Kombinieren ist nicht möglich: %1.</source>
        <translation>Kombinieren ist nicht möglich: %1.</translation>
    </message>
</context>
<context>
    <name>CStencilPainter</name>
    <message>
        <source>Stencil Painter</source>
        <translation>Stempel-Maler</translation>
    </message>
    <message>
        <source>Größe</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Beenden</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Korrektureinheiten</source>
        <translation>Korrektureinheiten</translation>
    </message>
    <message>
        <source>Alle Korrekturen löschen</source>
        <translation>Alle Korrekturen löschen</translation>
    </message>
    <message>
        <source>Sollen alle Korrekturen wirklich gelöscht werden?</source>
        <translation>Sollen alle Korrekturen wirklich gelöscht werden?</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Show Variation</source>
        <translation>Detailansicht: zeigt feine Strukturen hervorgehoben, damit Flecken leichter zu finden sind</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Variation Intensity</source>
        <translation>Stärke der Detailansicht</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Stencil Active</source>
        <translation>Korrekturen in der Vorschau anwenden oder ausblenden</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Show Sources</source>
        <translation>Quellbereiche aller Korrekturen anzeigen</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Recalc All</source>
        <translation>Die Quellbereiche aller automatischen Korrekturen neu suchen</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Delete All</source>
        <translation>Alle Korrekturen löschen</translation>
    </message>
    <message>
        <source>tooltip Stencil Window New Stencil</source>
        <translation>Neue Korrektur: der nächste Klick ins Bild setzt sie</translation>
    </message>
    <message>
        <source>tooltip Stencil Window New Stencil Size</source>
        <translation>Größe der nächsten neuen Korrektur</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Stencil Size</source>
        <translation>Größe der gewählten Korrektur</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Best Match</source>
        <translation>Den besten Quellbereich für die gewählte Korrektur automatisch suchen</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Delete</source>
        <translation>Die gewählte Korrektur löschen</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Finish</source>
        <translation>Fenster schließen; die Korrekturen bleiben erhalten</translation>
    </message>
</context>
<context>
    <name>CCompareDockWidget</name>
    <message>
        <source>tooltip Compare Window Vertikal</source>
        <translation>Senkrechte Trennlinie</translation>
    </message>
    <message>
        <source>tooltip Compare Window Horizontal</source>
        <translation>Waagerechte Trennlinie</translation>
    </message>
    <message>
        <source>tooltip Compare Window Diagonal1</source>
        <translation>Diagonale Trennlinie von oben rechts nach unten links</translation>
    </message>
    <message>
        <source>tooltip Compare Window Diagonal2</source>
        <translation>Diagonale Trennlinie von oben links nach unten rechts</translation>
    </message>
    <message>
        <source>tooltip Compare Window Buffer Flip</source>
        <translation>Vorher und Nachher vertauschen</translation>
    </message>
    <message>
        <source>tooltip Compare Window Luminance Toggle</source>
        <translation>Helligkeitszonen im Bild hervorheben</translation>
    </message>
    <message>
        <source>tooltip Compare Window Luminance Mode</source>
        <translation>Art der Hervorhebung: nahe den Schwellen, zwischen ihnen oder außerhalb</translation>
    </message>
    <message>
        <source>tooltip Compare Window Luminance Thresholds</source>
        <translation>Die beiden Helligkeitsschwellen: Marken mit der Maus verschieben</translation>
    </message>
</context>
<context>
    <name>HDRMainWindow</name>
    <message>
        <source>Belichtungsreihe</source>
        <translation>Belichtungsreihe</translation>
    </message>
    <message>
        <source>Exif-Informationen</source>
        <translation>Exif-Informationen</translation>
    </message>
    <message>
        <source>HDR-Histogramm</source>
        <translation>HDR-Histogramm</translation>
    </message>
</context>
<context>
    <name>HDRHistogramDockWidget</name>
    <message>
        <source>Luminanz</source>
        <translation>Luminanz</translation>
    </message>
    <message>
        <source>R</source>
        <translation>R</translation>
    </message>
    <message>
        <source>G</source>
        <translation>G</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
    <message>
        <source>kumulativ</source>
        <translation>kumulativ</translation>
    </message>
    <message>
        <source>tooltip Histogramm Luminanz</source>
        <translation>Histogramm der Helligkeit</translation>
    </message>
    <message>
        <source>tooltip Histogramm Rotanteil</source>
        <translation>Histogramm des Rotanteils</translation>
    </message>
    <message>
        <source>tooltip Histogramm Grünanteil</source>
        <translation>Histogramm des Grünanteils</translation>
    </message>
    <message>
        <source>tooltip Histogramm Blauanteil</source>
        <translation>Histogramm des Blauanteils</translation>
    </message>
    <message>
        <source>tooltip Histogramm kumulativ</source>
        <translation>Summenhistogramm: jeder Wert zählt alle dunkleren mit</translation>
    </message>
</context>
<context>
    <name>HDRExifDockwidget</name>
    <message>
        <source>GPS-Position auf Karte öffnen</source>
        <translation>GPS-Position auf Karte öffnen</translation>
    </message>
    <message>
        <source>tooltip GPS-Position auf Karte öffnen</source>
        <translation>Öffnet die Aufnahmeposition des Bildes auf einer Karte im Webbrowser</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>Kommentare</translation>
    </message>
    <message>
        <source>Exif - main info</source>
        <translation>Exif – Hauptangaben</translation>
    </message>
    <message>
        <source>Exif - advanced info</source>
        <translation>Exif – erweiterte Angaben</translation>
    </message>
    <message>
        <source>Exif GPS</source>
        <translation>Exif GPS</translation>
    </message>
    <message>
        <source>Exif interoperability</source>
        <translation>Exif-Interoperabilität</translation>
    </message>
    <message>
        <source>IPTC/NAA</source>
        <translation>IPTC/NAA</translation>
    </message>
    <message>
        <source>GEOTIFF</source>
        <translation>GEOTIFF</translation>
    </message>
    <message>
        <source>%1 Makernote</source>
        <translation>%1 Herstellerdaten</translation>
    </message>
    <message>
        <source>Keine Exif-Daten</source>
        <translation>Keine Exif-Daten</translation>
    </message>
</context>
<context>
    <name>HDRExposureGroupBox</name>
    <message>
        <source>tooltip Belichtungsreihenbild</source>
        <translation>Das Bild: ein Klick zeigt es in der Vorschau</translation>
    </message>
    <message>
        <source>tooltip Gewichtungsbild</source>
        <translation>Die Gewichtung des Bildes: ein Klick zeigt sie in der Vorschau</translation>
    </message>
    <message>
        <source>Master</source>
        <translation>Master</translation>
    </message>
    <message>
        <source>Synthetisch</source>
        <translation>Synthetisch</translation>
    </message>
    <message>
        <source>tooltip Synthetisch checkbox</source>
        <translation>Ein aus dem Masterbild errechnetes Bild</translation>
    </message>
    <message>
        <source>Bild entfernen</source>
        <translation>Bild entfernen</translation>
    </message>
    <message>
        <source>Globales Gewicht</source>
        <translation>Globales Gewicht</translation>
    </message>
    <message>
        <source>schwach</source>
        <translation>schwach</translation>
    </message>
    <message>
        <source>stark</source>
        <translation>stark</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>tooltip Global weight slider</source>
        <translation>Wie stark das Bild in das Ergebnis eingeht</translation>
    </message>
    <message>
        <source>Belichtungswert</source>
        <translation>Belichtungswert</translation>
    </message>
    <message>
        <source>dunkel</source>
        <translation>dunkel</translation>
    </message>
    <message>
        <source>hell</source>
        <translation>hell</translation>
    </message>
    <message>
        <source>tooltip EV slider</source>
        <translation>Belichtung des Bildes</translation>
    </message>
</context>
<context>
    <name>HDRExposureDockWidget</name>
    <message>
        <source>HDR WeightPresets</source>
        <translation>Gewichtungsvorgaben</translation>
    </message>
    <message>
        <source>tooltip HDRWeightPreset Groupbox</source>
        <translation>Wie die Bilder der Reihe gewichtet werden</translation>
    </message>
    <message>
        <source>HDR WeightPreset custom</source>
        <translation>Benutzerdefiniert</translation>
    </message>
    <message>
        <source>HDR WeightPreset equal</source>
        <translation>Gleich</translation>
    </message>
    <message>
        <source>HDR WeightPreset Luminance</source>
        <translation>Nach Helligkeit</translation>
    </message>
    <message>
        <source>HDR WeightPreset Congruence</source>
        <translation>Nach Übereinstimmung</translation>
    </message>
    <message>
        <source>HDR WeightPreset LuminanceCongruence</source>
        <translation>Nach Helligkeit und Übereinstimmung</translation>
    </message>
    <message>
        <source>tooltip Belichtungsreihenbild an/aus</source>
        <translation>Bild der Reihe: der Haken schaltet es ein oder aus</translation>
    </message>
    <message>
        <source>HDRExposureDockWidget orvane</source>
        <translation>&lt;b&gt;Belichtungsreihe&lt;/b&gt;&lt;br&gt;Das Bild der Reihe mit Vorschaubild, Gewichtung, globalem Gewicht und Belichtungswert. Ein Klick auf ein Vorschaubild zeigt es groß in der Vorschau.</translation>
    </message>
    <message numerus="yes">
        <source>Belichtungsreihe mit %n Bild(ern)</source>
        <translation>
            <numerusform>Belichtungsreihe mit %n Bild</numerusform>
            <numerusform>Belichtungsreihe mit %n Bildern</numerusform>
        </translation>
    </message>
    <message>
        <source>Belichtungsreihe</source>
        <translation>Belichtungsreihe</translation>
    </message>
</context>
<context>
    <name>HDRBenchmarkWindow</name>
    <message>
        <source>Benchmark Window Title</source>
        <translation>Benchmark</translation>
    </message>
    <message>
        <source>Benchmark Exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>tooltip BenchnarkWindow verlassen</source>
        <translation>Benchmarkfenster schließen</translation>
    </message>
</context>
<context>
    <name>Benchmark</name>
    <message>
        <source>Strukturbeleuchtung</source>
        <translation>Strukturbeleuchtung</translation>
    </message>
    <message>
        <source>Geometrie</source>
        <translation>Geometrie</translation>
    </message>
    <message>
        <source>Details extrahieren</source>
        <translation>Details extrahieren</translation>
    </message>
    <message>
        <source>Leuchten</source>
        <translation>Leuchten</translation>
    </message>
    <message>
        <source>Skizze</source>
        <translation>Skizze</translation>
    </message>
    <message>
        <source>Benchmark</source>
        <translation>Benchmark</translation>
    </message>
    <message>
        <source>Ihr Ergebnis</source>
        <translation>Ihr Ergebnis</translation>
    </message>
    <message>
        <source>Marks</source>
        <translation>Punkte</translation>
    </message>
</context>
<context>
    <name>HDRPanoramaView</name>
    <message>
        <source>Panorama Viewer</source>
        <translation>Panorama-Viewer</translation>
    </message>
    <message>
        <source>Panorama Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>tooltip Panoramaview reset</source>
        <translation>Setzt Blickrichtung, Zoom und Bewegung der Panoramaansicht zurück.</translation>
    </message>
    <message>
        <source>tooltip Panoramaview MouseVertikalInvert</source>
        <translation>Kehrt die vertikale Mausrichtung beim Ziehen um.</translation>
    </message>
    <message>
        <source>tooltip Panoramaview MouseHorizontalInvert</source>
        <translation>Kehrt die horizontale Mausrichtung beim Ziehen um.</translation>
    </message>
    <message>
        <source>Panorama Automatic</source>
        <translation>Automatik</translation>
    </message>
    <message>
        <source>tooltip Panoramaview automatic</source>
        <translation>Lässt die Kamera selbständig durch das Panorama wandern.</translation>
    </message>
    <message>
        <source>Panorama Exit</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>tooltip Panoramaview verlassen</source>
        <translation>Schließt den Panorama-Viewer.</translation>
    </message>
</context>
<context>
    <name>CSequencePlayer</name>
    <message>
        <source>Sequence Player</source>
        <translation>Bildsequenz-Player</translation>
    </message>
    <message>
        <source>tooltip Sequence Player Window Enable Image Blend</source>
        <translation>Blendet die Bilder weich ineinander über.</translation>
    </message>
    <message>
        <source>Gewichtung</source>
        <translation>Gewichtung</translation>
    </message>
    <message>
        <source>tooltip Sequence Player Window Weight Blend</source>
        <translation>Stärke, mit der die Gewichtungskarten über das Bild gelegt werden.</translation>
    </message>
    <message>
        <source>tooltip Sequence Player Window Mode PingPong</source>
        <translation>Spielt die Sequenz vor und zurück.</translation>
    </message>
    <message>
        <source>tooltip Sequence Player Window Mode Forward</source>
        <translation>Spielt die Sequenz vorwärts.</translation>
    </message>
    <message>
        <source>tooltip Sequence Player Window Mode Backward</source>
        <translation>Spielt die Sequenz rückwärts.</translation>
    </message>
    <message>
        <source>tooltip Sequence Player Window Play Pause</source>
        <translation>Startet oder hält die Wiedergabe an.</translation>
    </message>
    <message>
        <source>Geschwindigkeit</source>
        <translation>Geschwindigkeit</translation>
    </message>
    <message>
        <source>tooltip Sequence Player Window Speed</source>
        <translation>Wiedergabegeschwindigkeit der Sequenz.</translation>
    </message>
    <message>
        <source>tooltip Sequence Player Window Defaults</source>
        <translation>Setzt die Einstellungen des Players auf die Standardwerte zurück.</translation>
    </message>
    <message>
        <source>Schließen</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>tooltip Sequence Player Window Close</source>
        <translation>Schließt den Bildsequenz-Player.</translation>
    </message>
</context>
<context>
    <name>ExifValue</name>
    <message>
        <source>(No unit)</source>
        <translation>(keine Einheit)</translation>
    </message>
    <message>
        <source>(Not defined)</source>
        <translation>(nicht angegeben)</translation>
    </message>
    <message>
        <source>(Other)</source>
        <translation>(andere)</translation>
    </message>
    <message>
        <source>Aperture priority</source>
        <translation>Zeitautomatik (Blendenvorwahl)</translation>
    </message>
    <message>
        <source>Auto bracket</source>
        <translation>Belichtungsreihe</translation>
    </message>
    <message>
        <source>Auto exposure</source>
        <translation>Belichtungsautomatik</translation>
    </message>
    <message>
        <source>Auto white balance</source>
        <translation>Automatischer Weißabgleich</translation>
    </message>
    <message>
        <source>Average</source>
        <translation>Integral</translation>
    </message>
    <message>
        <source>Center of pixel array</source>
        <translation>Mitte des Pixelfelds</translation>
    </message>
    <message>
        <source>Center weighted average</source>
        <translation>Mittenbetont integral</translation>
    </message>
    <message>
        <source>Close view</source>
        <translation>Nah</translation>
    </message>
    <message>
        <source>Cloudy weather</source>
        <translation>Bewölkt</translation>
    </message>
    <message>
        <source>Color sequential area sensor</source>
        <translation>Farbsequenzieller Flächensensor</translation>
    </message>
    <message>
        <source>Color sequential linear sensor</source>
        <translation>Farbsequenzieller Zeilensensor</translation>
    </message>
    <message>
        <source>Cool white fluorescent (W 3900 - 4500K)</source>
        <translation>Kaltweiße Leuchtstofflampe (W 3900 - 4500K)</translation>
    </message>
    <message>
        <source>Custom process</source>
        <translation>Eigene Verarbeitung</translation>
    </message>
    <message>
        <source>D50</source>
        <translation>D50</translation>
    </message>
    <message>
        <source>D55</source>
        <translation>D55</translation>
    </message>
    <message>
        <source>D65</source>
        <translation>D65</translation>
    </message>
    <message>
        <source>D75</source>
        <translation>D75</translation>
    </message>
    <message>
        <source>Datum point</source>
        <translation>Bezugspunkt</translation>
    </message>
    <message>
        <source>Day white fluorescent (N 4600 - 5400K)</source>
        <translation>Neutralweiße Leuchtstofflampe (N 4600 - 5400K)</translation>
    </message>
    <message>
        <source>Daylight</source>
        <translation>Tageslicht</translation>
    </message>
    <message>
        <source>Daylight fluorescent (D 5700 - 7100K)</source>
        <translation>Tageslicht-Leuchtstofflampe (D 5700 - 7100K)</translation>
    </message>
    <message>
        <source>Distant view</source>
        <translation>Fern</translation>
    </message>
    <message>
        <source>Fine weather</source>
        <translation>Sonnig</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>Blitz</translation>
    </message>
    <message>
        <source>Flash did not fire</source>
        <translation>Blitz nicht ausgelöst</translation>
    </message>
    <message>
        <source>Flash did not fire, auto mode</source>
        <translation>Blitz nicht ausgelöst, Automatik</translation>
    </message>
    <message>
        <source>Flash did not fire, compulsory flash mode</source>
        <translation>Blitz nicht ausgelöst, Blitz erzwungen</translation>
    </message>
    <message>
        <source>Flash fired</source>
        <translation>Blitz ausgelöst</translation>
    </message>
    <message>
        <source>Flash fired, auto mode</source>
        <translation>Blitz ausgelöst, Automatik</translation>
    </message>
    <message>
        <source>Flash fired, auto mode, red-eye reduction mode</source>
        <translation>Blitz ausgelöst, Automatik, Rote-Augen-Reduzierung</translation>
    </message>
    <message>
        <source>Flash fired, auto mode, return light detected</source>
        <translation>Blitz ausgelöst, Automatik, Reflexion erkannt</translation>
    </message>
    <message>
        <source>Flash fired, auto mode, return light detected, red-eye reduction mode</source>
        <translation>Blitz ausgelöst, Automatik, Reflexion erkannt, Rote-Augen-Reduzierung</translation>
    </message>
    <message>
        <source>Flash fired, auto mode, return light not detected</source>
        <translation>Blitz ausgelöst, Automatik, Reflexion nicht erkannt</translation>
    </message>
    <message>
        <source>Flash fired, auto mode, return light not detected, red-eye reduction mode</source>
        <translation>Blitz ausgelöst, Automatik, Reflexion nicht erkannt, Rote-Augen-Reduzierung</translation>
    </message>
    <message>
        <source>Flash fired, compulsory flash mode</source>
        <translation>Blitz ausgelöst, Blitz erzwungen</translation>
    </message>
    <message>
        <source>Flash fired, compulsory flash mode, red-eye reduction mode</source>
        <translation>Blitz ausgelöst, Blitz erzwungen, Rote-Augen-Reduzierung</translation>
    </message>
    <message>
        <source>Flash fired, compulsory flash mode, red-eye reduction mode, return light detected</source>
        <translation>Blitz ausgelöst, Blitz erzwungen, Rote-Augen-Reduzierung, Reflexion erkannt</translation>
    </message>
    <message>
        <source>Flash fired, compulsory flash mode, red-eye reduction mode, return light not detected</source>
        <translation>Blitz ausgelöst, Blitz erzwungen, Rote-Augen-Reduzierung, Reflexion nicht erkannt</translation>
    </message>
    <message>
        <source>Flash fired, compulsory flash mode, return light detected</source>
        <translation>Blitz ausgelöst, Blitz erzwungen, Reflexion erkannt</translation>
    </message>
    <message>
        <source>Flash fired, compulsory flash mode, return light not detected</source>
        <translation>Blitz ausgelöst, Blitz erzwungen, Reflexion nicht erkannt</translation>
    </message>
    <message>
        <source>Flash fired, red-eye reduction mode</source>
        <translation>Blitz ausgelöst, Rote-Augen-Reduzierung</translation>
    </message>
    <message>
        <source>Flash fired, red-eye reduction mode, return light detected</source>
        <translation>Blitz ausgelöst, Rote-Augen-Reduzierung, Reflexion erkannt</translation>
    </message>
    <message>
        <source>Flash fired, red-eye reduction mode, return light not detected</source>
        <translation>Blitz ausgelöst, Rote-Augen-Reduzierung, Reflexion nicht erkannt</translation>
    </message>
    <message>
        <source>Fluorescent</source>
        <translation>Leuchtstofflampe</translation>
    </message>
    <message>
        <source>Hard</source>
        <translation>Hart</translation>
    </message>
    <message>
        <source>High gain down</source>
        <translation>Hohe Abschwächung</translation>
    </message>
    <message>
        <source>High gain up</source>
        <translation>Hohe Verstärkung</translation>
    </message>
    <message>
        <source>High saturation</source>
        <translation>Hohe Sättigung</translation>
    </message>
    <message>
        <source>ISO studio tungsten</source>
        <translation>ISO-Studio-Kunstlicht</translation>
    </message>
    <message>
        <source>Landscape</source>
        <translation>Landschaft</translation>
    </message>
    <message>
        <source>Landscape mode</source>
        <translation>Landschaftsmodus</translation>
    </message>
    <message>
        <source>Low gain down</source>
        <translation>Geringe Abschwächung</translation>
    </message>
    <message>
        <source>Low gain up</source>
        <translation>Geringe Verstärkung</translation>
    </message>
    <message>
        <source>Low saturation</source>
        <translation>Geringe Sättigung</translation>
    </message>
    <message>
        <source>Macro</source>
        <translation>Makro</translation>
    </message>
    <message>
        <source>Manual control</source>
        <translation>Manuell</translation>
    </message>
    <message>
        <source>Manual exposure</source>
        <translation>Manuelle Belichtung</translation>
    </message>
    <message>
        <source>Manual white balance</source>
        <translation>Manueller Weißabgleich</translation>
    </message>
    <message>
        <source>Multi-segment</source>
        <translation>Mehrfeld</translation>
    </message>
    <message>
        <source>Multi-spot</source>
        <translation>Mehrfach-Spot</translation>
    </message>
    <message>
        <source>Night scene</source>
        <translation>Nachtaufnahme</translation>
    </message>
    <message>
        <source>No flash function</source>
        <translation>Keine Blitzfunktion</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Normal process</source>
        <translation>Normale Verarbeitung</translation>
    </message>
    <message>
        <source>One-chip color area sensor</source>
        <translation>Ein-Chip-Farbflächensensor</translation>
    </message>
    <message>
        <source>Partial</source>
        <translation>Selektiv</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>Porträt</translation>
    </message>
    <message>
        <source>Portrait mode</source>
        <translation>Porträtmodus</translation>
    </message>
    <message>
        <source>Program action (high-speed program)</source>
        <translation>Actionprogramm (kurze Belichtungszeit)</translation>
    </message>
    <message>
        <source>Program creative (slow program)</source>
        <translation>Kreativprogramm (lange Belichtungszeit)</translation>
    </message>
    <message>
        <source>Program normal</source>
        <translation>Programmautomatik</translation>
    </message>
    <message>
        <source>Shade</source>
        <translation>Schatten</translation>
    </message>
    <message>
        <source>Shutter priority</source>
        <translation>Blendenautomatik (Zeitvorwahl)</translation>
    </message>
    <message>
        <source>Soft</source>
        <translation>Weich</translation>
    </message>
    <message>
        <source>Spot</source>
        <translation>Spot</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Standard light A</source>
        <translation>Normlicht A</translation>
    </message>
    <message>
        <source>Standard light B</source>
        <translation>Normlicht B</translation>
    </message>
    <message>
        <source>Standard light C</source>
        <translation>Normlicht C</translation>
    </message>
    <message>
        <source>Strobe return light detected</source>
        <translation>Blitzreflexion erkannt</translation>
    </message>
    <message>
        <source>Strobe return light not detected</source>
        <translation>Blitzreflexion nicht erkannt</translation>
    </message>
    <message>
        <source>Three-chip color area sensor</source>
        <translation>Drei-Chip-Farbflächensensor</translation>
    </message>
    <message>
        <source>Trilinear sensor</source>
        <translation>Trilinearer Sensor</translation>
    </message>
    <message>
        <source>Tungsten (incandescent light)</source>
        <translation>Kunstlicht (Glühlampe)</translation>
    </message>
    <message>
        <source>Two-chip color area sensor</source>
        <translation>Zwei-Chip-Farbflächensensor</translation>
    </message>
    <message>
        <source>Undefined</source>
        <translation>Nicht festgelegt</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>White fluorescent (WW 3200 - 3700K)</source>
        <translation>Warmweiße Leuchtstofflampe (WW 3200 - 3700K)</translation>
    </message>
    <message>
        <source>bottom, left side</source>
        <translation>unten, linke Seite</translation>
    </message>
    <message>
        <source>bottom, right side</source>
        <translation>unten, rechte Seite</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>inches</source>
        <translation>Zoll</translation>
    </message>
    <message>
        <source>left side, bottom</source>
        <translation>linke Seite, unten</translation>
    </message>
    <message>
        <source>left side, top</source>
        <translation>linke Seite, oben</translation>
    </message>
    <message>
        <source>right side, bottom</source>
        <translation>rechte Seite, unten</translation>
    </message>
    <message>
        <source>right side, top</source>
        <translation>rechte Seite, oben</translation>
    </message>
    <message>
        <source>sRGB</source>
        <translation>sRGB</translation>
    </message>
    <message>
        <source>top, left side</source>
        <translation>oben, linke Seite</translation>
    </message>
    <message>
        <source>top, right side</source>
        <translation>oben, rechte Seite</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
</context>
</TS>
