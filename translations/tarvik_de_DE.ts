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
</context>
<context>
    <name>postprocessing</name>
    <message>
        <source>Berechnung abgebrochen</source>
        <translation>Berechnung abgebrochen</translation>
    </message>
</context>
</TS>
