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
</TS>
