<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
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
        <translation>Statistics</translation>
    </message>
    <message>
        <source>Programmstarts</source>
        <translation>Program starts</translation>
    </message>
    <message>
        <source>Laden &amp; Speichern</source>
        <translation>Loading &amp; saving</translation>
    </message>
    <message>
        <source>Einzelbilder eingeladen</source>
        <translation>Single images loaded</translation>
    </message>
    <message>
        <source>Ergebnisbilder gespeichert</source>
        <translation>Result images saved</translation>
    </message>
    <message>
        <source>Bestehende Projekte eingeladen</source>
        <translation>Existing projects loaded</translation>
    </message>
    <message>
        <source>Neue Projekte angelegt</source>
        <translation>New projects created</translation>
    </message>
    <message>
        <source>Größte geladene Bilddatei (in Megapixel)</source>
        <translation>Largest image loaded (in megapixels)</translation>
    </message>
    <message>
        <source>An Externe Programme übertragene Bilddateien</source>
        <translation>Images sent to other programs</translation>
    </message>
    <message>
        <source>Vom Plugin importierte Bilddateien</source>
        <translation>Images imported from the plug-in</translation>
    </message>
    <message>
        <source>Gesicherte Wiederherstellungspunkte</source>
        <translation>Restore points saved</translation>
    </message>
    <message>
        <source>Geladene Wiederherstellungspunkte</source>
        <translation>Restore points loaded</translation>
    </message>
    <message>
        <source>Einzelbilder per Drag &amp; Drop geladen</source>
        <translation>Single images loaded by drag and drop</translation>
    </message>
    <message>
        <source>Projekte per Drag &amp; Drop geladen</source>
        <translation>Projects loaded by drag and drop</translation>
    </message>
    <message>
        <source>Ordner per Drag &amp; Drop geladen</source>
        <translation>Folders loaded by drag and drop</translation>
    </message>
    <message>
        <source>Post-Processing &amp; Voreinstellungen</source>
        <translation>Post-processing &amp; presets</translation>
    </message>
    <message>
        <source>Aufwendigste Berechnung (in Sekunden)</source>
        <translation>Longest calculation (in seconds)</translation>
    </message>
    <message>
        <source>Echtzeit Animationsmodus</source>
        <translation>Real-time animation mode</translation>
    </message>
    <message>
        <source>Voreinstellungen erzeugt</source>
        <translation>Presets created</translation>
    </message>
    <message>
        <source>Voreinstellungen gelöscht</source>
        <translation>Presets deleted</translation>
    </message>
    <message>
        <source>Voreinstellungen importiert</source>
        <translation>Presets imported</translation>
    </message>
    <message>
        <source>Voreinstellungen exportiert</source>
        <translation>Presets exported</translation>
    </message>
    <message>
        <source>Voreinstellungen umbenannt</source>
        <translation>Presets renamed</translation>
    </message>
    <message>
        <source>Preset-Combiner</source>
        <translation>Preset combiner</translation>
    </message>
    <message>
        <source>Modulnutzung</source>
        <translation>Module use</translation>
    </message>
    <message>
        <source>Bilddaten-Browser geöffnet</source>
        <translation>Image browser opened</translation>
    </message>
    <message>
        <source>Stapelverarbeitung geöffnet</source>
        <translation>Batch processing opened</translation>
    </message>
    <message>
        <source>Panoramaviewer geöffnet</source>
        <translation>Panorama viewer opened</translation>
    </message>
    <message>
        <source>EXIF-Informationen geöffnet</source>
        <translation>EXIF information opened</translation>
    </message>
    <message>
        <source>Grenzpixelanzeige angesehen</source>
        <translation>Border-pixel display viewed</translation>
    </message>
    <message>
        <source>Einstellungen geöffnet</source>
        <translation>Settings opened</translation>
    </message>
    <message>
        <source>Hilfe geöffnet</source>
        <translation>Help opened</translation>
    </message>
    <message>
        <source>Homepage aufgerufen</source>
        <translation>Home page visited</translation>
    </message>
    <message>
        <source>Updatepage aufgerufen</source>
        <translation>Update page visited</translation>
    </message>
    <message>
        <source>About Fenster angezeigt</source>
        <translation>About window shown</translation>
    </message>
    <message>
        <source>Fenster zurückgesetzt</source>
        <translation>Window layout reset</translation>
    </message>
    <message>
        <source>Zusatzfunktionen</source>
        <translation>Additional functions</translation>
    </message>
    <message>
        <source>Belichtungsreihe horizontal gespiegelt</source>
        <translation>Series mirrored horizontally</translation>
    </message>
    <message>
        <source>Belichtungsreihe vertikal gespiegelt</source>
        <translation>Series mirrored vertically</translation>
    </message>
    <message>
        <source>Belichtungsreihe nach links rotiert</source>
        <translation>Series rotated left</translation>
    </message>
    <message>
        <source>Belichtungsreihe nach rechts rotiert</source>
        <translation>Series rotated right</translation>
    </message>
    <message>
        <source>Megapixel/Sekunde</source>
        <translation>megapixels/second</translation>
    </message>
</context>
<context>
    <name>HDRStatisticWindow</name>
    <message>
        <source>Statistic Window Title</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>Statistic Exit</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>tooltip StatistikWindow verlassen</source>
        <translation>Close the statistics window</translation>
    </message>
</context>
<context>
    <name>HDRMainWindow</name>
    <message>
        <source>Kein Bild zum Speichern vorhanden.</source>
        <translation>There is no picture to save.</translation>
    </message>
    <message>
        <source>Styles...</source>
        <translation>Styles...</translation>
    </message>
    <message>
        <source>StyleSheet 1</source>
        <translation>Style 1</translation>
    </message>
    <message>
        <source>StyleSheet 2</source>
        <translation>Style 2</translation>
    </message>
    <message>
        <source>StyleSheet 3</source>
        <translation>Style 3</translation>
    </message>
    <message>
        <source>StyleSheet 4</source>
        <translation>Style 4</translation>
    </message>
    <message>
        <source>StyleSheet 5</source>
        <translation>Style 5</translation>
    </message>
    <message>
        <source>StyleSheet 6</source>
        <translation>Style 6</translation>
    </message>
    <message>
        <source>StyleSheet 7</source>
        <translation>Style 7</translation>
    </message>
    <message>
        <source>StyleSheet free</source>
        <translation>Free style</translation>
    </message>
    <message>
        <source>Dateifehler:</source>
        <translation>File error:</translation>
    </message>
    <message>
        <source>konnte nicht erstellt werden</source>
        <translation>could not be created</translation>
    </message>
    <message>
        <source>ist nicht der Datenordner, den das Speichern vorfand, und bleibt unberührt; das Projekt liest seine Daten aus „%1“</source>
        <translation>is not the data folder the save found and is left untouched; the project reads its data from “%1”</translation>
    </message>
    <message>
        <source>Die Datei „%1“ lässt sich nicht als die zuletzt gespeicherte Projektdatei dieses Projekts erkennen und bleibt als „%2“ erhalten. Wenn Sie sie nicht brauchen, können Sie sie löschen.</source>
        <translation>The file “%1” could not be recognised as this project&apos;s last saved project file and is kept as “%2”. If you do not need it, you may delete it.</translation>
    </message>
    <message>
        <source>Die Datei „%1“ gehört einem anderen Benutzer und bleibt als „%2“ erhalten.</source>
        <translation>The file “%1” belongs to another user and is kept as “%2”.</translation>
    </message>
    <message>
        <source>Der Ordner „%1“ lässt sich nicht als der zuletzt gespeicherte Datenordner dieses Projekts erkennen und bleibt als „%2“ erhalten; die Daten des Projekts stehen jetzt unter „%1“. Wenn Sie ihn nicht brauchen, können Sie ihn löschen.</source>
        <translation>The folder “%1” could not be recognised as this project&apos;s last saved data folder and is kept as “%2”; the project&apos;s data now stand under “%1”. If you do not need it, you may delete it.</translation>
    </message>
    <message>
        <source>„%1“ lässt sich nicht als Rest eines abgebrochenen Speicherns dieses Projekts erkennen (es kann eine Kopie seiner Daten sein oder ein Rest einer älteren Programmversion) und bleibt als „%2“ erhalten. Wenn Sie ihn nicht brauchen, können Sie ihn löschen.</source>
        <translation>“%1” could not be recognised as what a cut-off save of this project left (it may be a copy of its data, or what an older version of the program left) and is kept as “%2”. If you do not need it, you may delete it.</translation>
    </message>
    <message>
        <source>„%1“ lässt sich nicht als Projektdatei eines abgebrochenen Speicherns dieses Projekts erkennen (es kann eine Kopie oder eine frühere Fassung sein) und bleibt als „%2“ erhalten. Wenn Sie sie nicht brauchen, können Sie sie löschen.</source>
        <translation>“%1” could not be recognised as the project file of a cut-off save of this project (it may be a copy or an earlier version) and is kept as “%2”. If you do not need it, you may delete it.</translation>
    </message>
    <message>
        <source>Bilder werden nur als .tif, .jpg, .tiff, .png, .jp2, .hdr, .exr, .tif32 und .pfm gespeichert</source>
        <translation>pictures are saved only as .tif, .jpg, .tiff, .png, .jp2, .hdr, .exr, .tif32 and .pfm</translation>
    </message>
    <message>
        <source>der Grund ist nicht bekannt</source>
        <translation>the reason is not known</translation>
    </message>
    <message>
        <source>auf dem Datenträger ist kein Platz mehr frei</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>der Datenträger ist schreibgeschützt</source>
        <translation>the disk is read-only</translation>
    </message>
    <message>
        <source>im Ordner „%1“ darf nicht geschrieben werden</source>
        <translation>writing to the folder “%1” is not allowed</translation>
    </message>
    <message>
        <source>„%1“ gehört einem anderen Benutzer, und in diesem Ordner darf nur er es ersetzen</source>
        <translation>“%1” belongs to another user, and in this folder only they may replace it</translation>
    </message>
    <message>
        <source>es gibt keinen Ordner „%1“</source>
        <translation>there is no folder “%1”</translation>
    </message>
    <message>
        <source>der Name „%1“ ist durch einen Ordner belegt</source>
        <translation>a folder already has the name “%1”</translation>
    </message>
    <message>
        <source>der Name „%1“ ist durch eine Datei belegt</source>
        <translation>a file already has the name “%1”</translation>
    </message>
    <message>
        <source>der Dateiname ist zu lang</source>
        <translation>the file name is too long</translation>
    </message>
    <message>
        <source>der Datenträger unterstützt diesen Schreibvorgang nicht</source>
        <translation>the disk does not support this way of writing</translation>
    </message>
    <message>
        <source>der Datenträger nimmt Dateien nur von vorn nach hinten geschrieben an</source>
        <translation>the disk only takes files written from front to back</translation>
    </message>
    <message>
        <source>beim Schreiben einer %1-Datei muss aber an frühere Stellen der Datei zurückgegangen werden</source>
        <translation>but writing a %1 file has to go back to earlier parts of the file</translation>
    </message>
    <message>
        <source>die Datei oder der Datenträger ist gerade in Gebrauch</source>
        <translation>the file or the disk is in use</translation>
    </message>
    <message>
        <source>die Datei oder der Ordner wurde auf dem Server inzwischen geändert oder entfernt</source>
        <translation>the file or folder has been changed or removed on the server meanwhile</translation>
    </message>
    <message>
        <source>der Datenträger hat nicht rechtzeitig geantwortet</source>
        <translation>the disk did not answer in time</translation>
    </message>
    <message>
        <source>der Server des Datenträgers ist nicht erreichbar</source>
        <translation>the disk's server cannot be reached</translation>
    </message>
    <message>
        <source>der Server des Datenträgers meldet einen Lese- oder Schreibfehler</source>
        <translation>the disk's server reports a read or write error</translation>
    </message>
    <message>
        <source>konnte nicht gespeichert werden</source>
        <translation>could not be saved</translation>
    </message>
    <message>
        <source>; das zuletzt gespeicherte Projekt kann schon durch die neue Fassung ersetzt sein</source>
        <translation>; the project as last saved may already have been replaced by the new version</translation>
    </message>
    <message>
        <source>Die Datei „%1“ existiert bereits. Ersetzen?</source>
        <translation>The file “%1” already exists. Replace it?</translation>
    </message>
    <message>
        <source>; das zuletzt gespeicherte Projekt ist unverändert</source>
        <translation>; the project as last saved is unchanged</translation>
    </message>
    <message>
        <source>Projekt gespeichert</source>
        <translation>Project saved</translation>
    </message>
    <message>
        <source>Der Undopunkt lässt sich nicht laden: seine Dateien sind unvollständig oder beschädigt. Die Arbeit bleibt, wie sie ist.</source>
        <translation>The undo point cannot be loaded: its files are incomplete or damaged. Your work stays as it is.</translation>
    </message>
    <message>
        <source>der Datenträger ist nicht mehr erreichbar</source>
        <translation>the disk can no longer be reached</translation>
    </message>
    <message>
        <source>keine Berechtigung zum Lesen</source>
        <translation>no permission to read it</translation>
    </message>
    <message>
        <source>Das Projekt lässt sich nicht öffnen: „%1“ kann nicht gelesen werden (%2).</source>
        <translation>The project cannot be opened: “%1” cannot be read (%2).</translation>
    </message>
    <message>
        <source>der Datenträger meldet einen Lese- oder Schreibfehler</source>
        <translation>the disk reports a read or write error</translation>
    </message>
    <message>
        <source>der Datenträger erlaubt den Namen „%1“ nicht</source>
        <translation>the disk does not allow the name “%1”</translation>
    </message>
    <message>
        <source>Nicht genug Arbeitsspeicher zum Speichern verfügbar.</source>
        <translation>Not enough memory available for saving.</translation>
    </message>
    <message>
        <source>wird als 8-Bit .tif gespeichert.</source>
        <translation>is being saved as an 8-bit .tif.</translation>
    </message>
    <message>
        <source>wird als 8-Bit .jpg gespeichert.</source>
        <translation>is being saved as an 8-bit .jpg.</translation>
    </message>
    <message>
        <source>wird als 16-Bit .tiff gespeichert.</source>
        <translation>is being saved as a 16-bit .tiff.</translation>
    </message>
    <message>
        <source>wird als 16-Bit .png gespeichert.</source>
        <translation>is being saved as a 16-bit .png.</translation>
    </message>
    <message>
        <source>wird als 16-Bit .jp2 gespeichert.</source>
        <translation>is being saved as a 16-bit .jp2.</translation>
    </message>
    <message>
        <source>wird als HDR .hdr gespeichert.</source>
        <translation>is being saved as an HDR .hdr.</translation>
    </message>
    <message>
        <source>wird als OpenEXR .exr gespeichert.</source>
        <translation>is being saved as an OpenEXR .exr.</translation>
    </message>
    <message>
        <source>wird als 32-Bit .tif32 gespeichert.</source>
        <translation>is being saved as a 32-bit .tif32.</translation>
    </message>
    <message>
        <source>wird als 32-Bit .pfm gespeichert.</source>
        <translation>is being saved as a 32-bit .pfm.</translation>
    </message>
    <message>
        <source>Nicht genug Arbeitsspeicher für den Bildbeschnitt verfügbar.</source>
        <translation>Not enough memory available for cropping the image.</translation>
    </message>
    <message>
        <source>Speichern erfolgreich</source>
        <translation>Saved successfully</translation>
    </message>
    <message>
        <source>Speichern wird vorbereitet.</source>
        <translation>Preparing to save.</translation>
    </message>
    <message>
        <source>Alle Bilder</source>
        <translation>All pictures</translation>
    </message>
</context>
<context>
    <name>HDRInfoDialog</name>
    <message>
        <source>Informationen</source>
        <translation>Information</translation>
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
        <translation>Custom</translation>
    </message>
    <message>
        <source>eSplGradation linear</source>
        <translation>Linear</translation>
    </message>
    <message>
        <source>eSplGradation over exposed</source>
        <translation>Overexposed</translation>
    </message>
    <message>
        <source>eSplGradation under exposed</source>
        <translation>Underexposed</translation>
    </message>
    <message>
        <source>eSplGradation compress</source>
        <translation>Compress</translation>
    </message>
    <message>
        <source>eSplGradation expand</source>
        <translation>Expand</translation>
    </message>
    <message>
        <source>eSplGradation compress intense</source>
        <translation>Compress hard</translation>
    </message>
    <message>
        <source>eSplGradation overexpand</source>
        <translation>Over-expand</translation>
    </message>
    <message>
        <source>eSplGradation bright light</source>
        <translation>Bright light</translation>
    </message>
    <message>
        <source>eSplGradation deep shadow</source>
        <translation>Deep shadow</translation>
    </message>
    <message>
        <source>eSplGradation Artwork</source>
        <translation>Artwork</translation>
    </message>
    <message>
        <source>eSplEffect custom</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>eSplEffect flat</source>
        <translation>Even</translation>
    </message>
    <message>
        <source>eSplEffect lights</source>
        <translation>Highlights</translation>
    </message>
    <message>
        <source>eSplEffect midtones</source>
        <translation>Midtones</translation>
    </message>
    <message>
        <source>eSplEffect shadows</source>
        <translation>Shadows</translation>
    </message>
    <message>
        <source>eSplEffect extremes</source>
        <translation>Highlights and shadows</translation>
    </message>
    <message>
        <source>eSplEffect constant low</source>
        <translation>Gentle rise</translation>
    </message>
    <message>
        <source>eSplEffect cut extremes</source>
        <translation>Falling evenly</translation>
    </message>
    <message>
        <source>eSplEffect protect light</source>
        <translation>Protect highlights</translation>
    </message>
    <message>
        <source>eSplEffect protect shadow</source>
        <translation>Protect shadows</translation>
    </message>
    <message>
        <source>eSplEffect protect light&amp;shadow</source>
        <translation>Protect highlights and shadows</translation>
    </message>
</context>
<context>
    <name>HDRProgressThread</name>
    <message>
        <source>Fortschritt</source>
        <translation>Progress</translation>
    </message>
</context>
<context>
    <name>HDRProgressWindow</name>
    <message>
        <source>Fortfahren</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Es ist ein Fehler aufgetreten, Protokoll oder fortfahren</source>
        <translation>An error occurred: check the log or continue</translation>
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
        <translation>Calculating the HDR image</translation>
    </message>
    <message>
        <source>Erzeuge Gewichtungsmaps</source>
        <translation>Creating weight maps</translation>
    </message>
    <message>
        <source>Fusioniere Belichtungsreihe</source>
        <translation>Fusing the exposure series</translation>
    </message>
    <message>
        <source>HDR-Berechnung abgeschlossen</source>
        <translation>HDR calculation finished</translation>
    </message>
    <message>
        <source>Die maximale Anzahl ladbarer Bilddateien ist erreicht.</source>
        <translation>The maximum number of image files that can be loaded has been reached.</translation>
    </message>
    <message>
        <source>Die geladene Bilddatei hat eine zu geringe Auflösung.</source>
        <translation>The loaded image file has too low a resolution.</translation>
    </message>
    <message>
        <source>Die geladene Bilddatei hat nicht die passene Auflösung.</source>
        <translation>The loaded image file does not have the matching resolution.</translation>
    </message>
    <message>
        <source>Bild wird vorbereitet</source>
        <translation>Preparing the image</translation>
    </message>
    <message>
        <source>Es konnten nicht alle Bilder geladen werden.</source>
        <translation>Not all images could be loaded.</translation>
    </message>
    <message>
        <source>Belichtungsreihe erzeugen</source>
        <translation>Create exposure series</translation>
    </message>
    <message>
        <source>Wie viele Belichtungen soll die Belichtungsreihe beinhalten?</source>
        <translation>How many exposures should the series contain?</translation>
    </message>
    <message>
        <source>Drei (-2, 0 EV, +2)</source>
        <translation>Three (-2, 0 EV, +2)</translation>
    </message>
    <message>
        <source>Fünf (-2 .. 0 EV .. +2)</source>
        <translation>Five (-2 .. 0 EV .. +2)</translation>
    </message>
    <message>
        <source>Neun (-4 .. 0 EV .. +4)</source>
        <translation>Nine (-4 .. 0 EV .. +4)</translation>
    </message>
</context>
<context>
    <name>CImageLoader</name>
    <message>
        <source>Ladevorgang</source>
        <translation>Loading</translation>
    </message>
    <message>
        <source>Lade Bild</source>
        <translation>Loading image</translation>
    </message>
    <message>
        <source>Prüfe Datei</source>
        <translation>Checking file</translation>
    </message>
</context>
<context>
    <name>CLoadThread</name>
    <message>
        <source>Datei wurde während des Lesens verändert</source>
        <translation>The file was changed while it was read</translation>
    </message>
    <message>
        <source>Datei ist beschädigt oder wird nicht unterstützt</source>
        <translation>File is damaged or not supported</translation>
    </message>
    <message>
        <source>Datei ist beschädigt oder unvollständig</source>
        <translation>File is damaged or incomplete</translation>
    </message>
    <message>
        <source>Datei ist kein Bild</source>
        <translation>File is not an image</translation>
    </message>
</context>
<context>
    <name>IExposure</name>
    <message>
        <source>Datei konnte nicht geladen werden.</source>
        <translation>The file could not be loaded.</translation>
    </message>
    <message>
        <source>Die Bilddatei konnte nicht neu geladen werden</source>
        <translation>The image file could not be reloaded</translation>
    </message>
    <message>
        <source>Die neu geladene Bilddatei hat nicht die passene Auflösung</source>
        <translation>The reloaded image file does not have the matching resolution</translation>
    </message>
    <message>
        <source>Hotpixel werden entfernt</source>
        <translation>Removing hot pixels</translation>
    </message>
    <message>
        <source>dunkle Bereiche werden optimiert</source>
        <translation>Optimising dark areas</translation>
    </message>
    <message>
        <source>Weißabgleich wird berechnet</source>
        <translation>Calculating the white balance</translation>
    </message>
    <message>
        <source>Entrauschen wird berechnet</source>
        <translation>Calculating noise reduction</translation>
    </message>
    <message>
        <source>Es steht nicht genügend Arbeitsspeicher zur Verfügung.</source>
        <translation>There is not enough memory available.</translation>
    </message>
    <message>
        <source>Kritischer Fehler</source>
        <translation>Critical error</translation>
    </message>
    <message>
        <source>Es steht nicht genug Arbeitsspeicher zur Verfügung.</source>
        <translation>There is not enough memory available.</translation>
    </message>
</context>
<context>
    <name>ProgressWindowTitle</name>
    <message>
        <source>Ladevorgang</source>
        <translation>Loading</translation>
    </message>
    <message>
        <source>Bildvorbereitung</source>
        <translation>Image preparation</translation>
    </message>
    <message>
        <source>Bilder laden</source>
        <translation>Loading images</translation>
    </message>
    <message>
        <source>Bild speichern</source>
        <translation>Saving image</translation>
    </message>
    <message>
        <source>Stapelverarbeitung</source>
        <translation>Batch processing</translation>
    </message>
    <message>
        <source>Tiefenkarte speichern</source>
        <translation>Save depth map</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Web-Animation</source>
        <translation>Web animation</translation>
    </message>
    <message>
        <source>Belichtungsreihe erzeugen</source>
        <translation>Create exposure series</translation>
    </message>
    <message>
        <source>Belichtungsreihe exportieren</source>
        <translation>Export exposure series</translation>
    </message>
    <message>
        <source>Neuberechnung</source>
        <translation>Recalculation</translation>
    </message>
</context>
<context>
    <name>postprocessing</name>
    <message>
        <source>Berechnung abgebrochen</source>
        <translation>Calculation cancelled</translation>
    </message>
</context>
<context>
    <name>HDRImagePreview</name>
    <message>
        <source>Vorschaumodus an/aus</source>
        <translation>Preview mode on/off</translation>
    </message>
    <message>
        <source>Echtzeitberechnung an/aus</source>
        <translation>Real-time calculation on/off</translation>
    </message>
    <message>
        <source>neu berechnen</source>
        <translation>Recalculate</translation>
    </message>
    <message>
        <source>Grenzpixel anzeigen</source>
        <translation>Show clipped pixels</translation>
    </message>
    <message>
        <source>Originalgröße</source>
        <translation>Actual size</translation>
    </message>
    <message>
        <source>passende Größe</source>
        <translation>Fit to window</translation>
    </message>
    <message>
        <source>Zusatzfunktionen ein-/ausblenden</source>
        <translation>Show or hide additional functions</translation>
    </message>
    <message>
        <source>horizontal spiegeln VEXA ORVANE</source>
        <translation>Mirror horizontally</translation>
    </message>
    <message>
        <source>vertikal spiegeln VEXA ORVANE</source>
        <translation>Flip vertically</translation>
    </message>
    <message>
        <source>90 Grad nach links drehen VEXA ORVANE</source>
        <translation>Rotate 90 degrees to the left</translation>
    </message>
    <message>
        <source>90 Grad nach rechts drehen VEXA ORVANE</source>
        <translation>Rotate 90 degrees to the right</translation>
    </message>
    <message>
        <source>Zoomfaktor</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>kleiner</source>
        <translation>smaller</translation>
    </message>
    <message>
        <source>größer</source>
        <translation>larger</translation>
    </message>
    <message>
        <source>Pixel</source>
        <translation>pixels</translation>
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
        <translation>Press space to stop</translation>
    </message>
</context>
<context>
    <name>HDRTimelineDockWidget</name>
    <message>
        <source>tooltip Timeline-Punkt einladen</source>
        <translation>Load this undo point</translation>
    </message>
    <message>
        <source>tooltip Timeline-Punkt löschen</source>
        <translation>Delete this undo point</translation>
    </message>
    <message>
        <source>Undo-Eintrag</source>
        <translation>undo point</translation>
    </message>
    <message>
        <source>Undo-Einträge</source>
        <translation>undo points</translation>
    </message>
    <message>
        <source>verfügbar</source>
        <translation>available</translation>
    </message>
    <message>
        <source>Löschen eines Undo-Punktes</source>
        <translation>Delete an undo point</translation>
    </message>
    <message>
        <source>Soll dieser Undo-Punkt wirklich gelöscht werden?</source>
        <translation>Do you really want to delete this undo point?</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>CExposureSeries</name>
    <message>
        <source>Speichere Projektdatei.</source>
        <translation>Saving the project file.</translation>
    </message>
    <message>
        <source>Belichtungsreihenbild wird komprimiert</source>
        <translation>Compressing the exposure series picture</translation>
    </message>
    <message>
        <source>Bitte Geduld</source>
        <translation>Please wait</translation>
    </message>
    <message>
        <source>Dateifehler:</source>
        <translation>File error:</translation>
    </message>
    <message>
        <source>Eine Datei konnte nicht geschrieben werden</source>
        <translation>A file could not be written</translation>
    </message>
    <message>
        <source>Lade Projektdatei.</source>
        <translation>Loading the project file.</translation>
    </message>
    <message>
        <source>Projekt could not be loaded</source>
        <translation>Project could not be loaded</translation>
    </message>
    <message>
        <source>Belichtungsreihenbild wird dekomprimiert</source>
        <translation>Decompressing the exposure series picture</translation>
    </message>
    <message>
        <source>Erzeuge Previewbilder</source>
        <translation>Creating preview pictures</translation>
    </message>
    <message>
        <source>Erzeuge synthetische Bilder</source>
        <translation>Creating synthetic pictures</translation>
    </message>
    <message>
        <source>Projekt geladen</source>
        <translation>Project loaded</translation>
    </message>
</context>
<context>
    <name>ProgressWindowTitle</name>
    <message>
        <source>Projekt speichern</source>
        <translation>Save project</translation>
    </message>
    <message>
        <source>Projekt laden</source>
        <translation>Load project</translation>
    </message>
    <message>
        <source>Undo-Daten bereinigen</source>
        <translation>Cleaning up undo data</translation>
    </message>
</context>
<context>
    <name>HDRMainWindow</name>
    <message>
        <source>Warnung</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Projektdateien unvollständig.</source>
        <translation>Project files incomplete.</translation>
    </message>
    <message>
        <source>Der Datenordner des Projekts gehört einem anderen Benutzer. Kopieren Sie das Projekt und seinen Datenordner in einen eigenen Ordner.</source>
        <translation>The project&apos;s data folder belongs to another user. Copy the project and its data folder into a folder of your own.</translation>
    </message>
    <message>
        <source>Der Datenordner „%1“ gehört nicht zu diesem Projekt; seine Daten werden nicht als die des Projekts gelesen.</source>
        <translation>The data folder “%1” does not belong to this project; its data are not read as the project&apos;s.</translation>
    </message>
    <message>
        <source>Projektdateien sind nicht kompatibel.</source>
        <translation>Project files are not compatible.</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Orvane-Kestova Projektdatei</source>
        <translation>Orvane Kestova project file</translation>
    </message>
    <message>
        <source>MyProject</source>
        <translation>MyProject</translation>
    </message>
    <message>
        <source>Projekt speichern</source>
        <translation>Save project</translation>
    </message>
    <message>
        <source>Projekt laden</source>
        <translation>Load project</translation>
    </message>
    <message>
        <source>Projekt nicht gespeichert. Speichern?</source>
        <translation>Project not saved. Save it?</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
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
        <translation>Show all categories</translation>
    </message>
    <message>
        <source>m_pFilterEnhanceAct</source>
        <translation>Edge filters</translation>
    </message>
    <message>
        <source>m_pFilterGeometryAct</source>
        <translation>Geometry filters</translation>
    </message>
    <message>
        <source>m_pFilterExposureAct</source>
        <translation>Exposure filters</translation>
    </message>
    <message>
        <source>m_pFilterColorizeAct</source>
        <translation>Colour filters</translation>
    </message>
    <message>
        <source>m_pFilterSmoothAct</source>
        <translation>Smoothing filters</translation>
    </message>
    <message>
        <source>m_pFilterArtisticAct</source>
        <translation>Artistic filters</translation>
    </message>
    <message>
        <source>m_pFilterPanoramaAct</source>
        <translation>Only filters for 360° panoramas</translation>
    </message>
    <message>
        <source>m_pFilterNoneAct</source>
        <translation>Hide all categories</translation>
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
        <translation>Lighten</translation>
    </message>
    <message>
        <source>Blendmode Abdunkeln</source>
        <translation>Darken</translation>
    </message>
    <message>
        <source>Blendmode Durchschnitt</source>
        <translation>Average</translation>
    </message>
    <message>
        <source>Blendmode Multiplizieren</source>
        <translation>Multiply</translation>
    </message>
    <message>
        <source>Blendmode Länge</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>Blendmode Doppelte Stärke</source>
        <translation>Double strength</translation>
    </message>
    <message>
        <source>Blendmode Kubisch</source>
        <translation>Cubic</translation>
    </message>
    <message>
        <source>Blendmode Euklidisch</source>
        <translation>Euclidean</translation>
    </message>
    <message>
        <source>Blendmode Überblenden</source>
        <translation>Overlay</translation>
    </message>
    <message>
        <source>Blendmode Differenz</source>
        <translation>Difference</translation>
    </message>
    <message>
        <source>Blendmode Negation</source>
        <translation>Negation</translation>
    </message>
    <message>
        <source>Blendmode Ausschluss</source>
        <translation>Exclusion</translation>
    </message>
    <message>
        <source>Blendmode Invers Addieren</source>
        <translation>Inverse add</translation>
    </message>
    <message>
        <source>Blendmode Negativ Multiplizieren</source>
        <translation>Screen</translation>
    </message>
    <message>
        <source>Blendmode Weiches Licht</source>
        <translation>Soft light</translation>
    </message>
    <message>
        <source>Blendmode Hartes Licht</source>
        <translation>Hard light</translation>
    </message>
    <message>
        <source>Blendmode Lineares Licht</source>
        <translation>Linear light</translation>
    </message>
    <message>
        <source>Blendmode Strahlendes Licht</source>
        <translation>Vivid light</translation>
    </message>
    <message>
        <source>Blendmode Lichtpunkt</source>
        <translation>Pin light</translation>
    </message>
    <message>
        <source>Blendmode Linear abwedeln</source>
        <translation>Linear dodge</translation>
    </message>
    <message>
        <source>Blendmode Linear nachbelichten</source>
        <translation>Linear burn</translation>
    </message>
    <message>
        <source>Blendmode Reflektieren</source>
        <translation>Reflect</translation>
    </message>
    <message>
        <source>Blendmode Leuchten</source>
        <translation>Glow</translation>
    </message>
    <message>
        <source>Blendmode Harte Mischung</source>
        <translation>Hard mix</translation>
    </message>
    <message>
        <source>Blendmode Quadratische Division</source>
        <translation>Square division</translation>
    </message>
    <message>
        <source>Blendmode Phoenix</source>
        <translation>Phoenix</translation>
    </message>
    <message>
        <source>Blendmode Division</source>
        <translation>Divide</translation>
    </message>
    <message>
        <source>Tonemapping</source>
        <translation>Tone mapping</translation>
    </message>
    <message>
        <source>tooltip Tonemapping groupBox</source>
        <translation>Methods that map the picture's dynamic range onto the screen. Double-click adds a method.</translation>
    </message>
    <message>
        <source>Post-Processing Filter</source>
        <translation>Post-processing filters</translation>
    </message>
    <message>
        <source>tooltip Post-Processing Filter groupBox</source>
        <translation>All filters, filtered by category. Double-click adds a filter; the context menu chooses the categories.</translation>
    </message>
    <message>
        <source>alle aktivieren</source>
        <translation>Show all categories</translation>
    </message>
    <message>
        <source>Kantenfilter</source>
        <translation>Edge filters</translation>
    </message>
    <message>
        <source>Geometriefilter</source>
        <translation>Geometry filters</translation>
    </message>
    <message>
        <source>Belichtungsfilter</source>
        <translation>Exposure filters</translation>
    </message>
    <message>
        <source>Farbfilter</source>
        <translation>Colour filters</translation>
    </message>
    <message>
        <source>Glättungsfilter</source>
        <translation>Smoothing filters</translation>
    </message>
    <message>
        <source>künstlerische Filter</source>
        <translation>Artistic filters</translation>
    </message>
    <message>
        <source>alle deaktivieren</source>
        <translation>Hide all categories</translation>
    </message>
    <message>
        <source>gewählte Filter</source>
        <translation>Chosen filters</translation>
    </message>
    <message>
        <source>tooltip gewählte Filter groupBox</source>
        <translation>The filters of the current preset in the order they work. The tick switches a filter on or off; dragging changes the order.</translation>
    </message>
    <message>
        <source>alle gewählten Filter aktivieren</source>
        <translation>Switch on all chosen filters</translation>
    </message>
    <message>
        <source>alle bis zum selektierten Filter einschalten</source>
        <translation>Switch on all filters up to the selected one</translation>
    </message>
    <message>
        <source>nur selektierten Filter einschalten</source>
        <translation>Switch on only the selected filter</translation>
    </message>
    <message>
        <source>alle gewählten Filter deaktivieren</source>
        <translation>Switch off all chosen filters</translation>
    </message>
    <message>
        <source>360 Grad Panorama mode</source>
        <translation>360° panorama mode</translation>
    </message>
    <message>
        <source>tooltip 360 Grad Panorama mode</source>
        <translation>Computes the filters so that the edges of a 360° panorama stay seamless.</translation>
    </message>
    <message>
        <source>Tooltip Radiusanzeige ein/aus</source>
        <translation>Radius display on/off</translation>
    </message>
    <message>
        <source>Deckkraft</source>
        <translation>Opacity</translation>
    </message>
    <message>
        <source>Tooltip LayerEffekt SpinBox</source>
        <translation>Opacity with which the filter result is laid over the picture</translation>
    </message>
    <message>
        <source>Tooltip GeometryButton Select</source>
        <translation>Draw the areas the filter works on</translation>
    </message>
    <message>
        <source>Tooltip GeometryButtonCopy Select</source>
        <translation>Copy the areas</translation>
    </message>
    <message>
        <source>Tooltip GeometryButtonPaste Select</source>
        <translation>Paste the copied areas</translation>
    </message>
    <message>
        <source>Tooltip GeometryButtonClear Select</source>
        <translation>Delete all areas</translation>
    </message>
    <message>
        <source>Tooltip SliderButton Texture Select</source>
        <translation>Choose a texture</translation>
    </message>
    <message>
        <source>Tooltip SliderButton Realtime Preview</source>
        <translation>Real-time preview: the slider runs once across its range</translation>
    </message>
    <message>
        <source>keine Parameter verfügbar</source>
        <translation>no parameters available</translation>
    </message>
    <message>
        <source>HDRPostProcessingDockWidget orvane VERSION_PRO</source>
        <translation>&lt;b&gt;Expert mode&lt;/b&gt;&lt;br&gt;Put together the filters of the current preset here: double-clicking a filter adds it, and a chosen filter shows its controls below.&lt;br&gt;</translation>
    </message>
    <message>
        <source>HDRPostProcessingDockWidget RealtimeAnimMode</source>
        <translation>The play button beside a slider runs it once across its range in the preview; Esc stops it.&lt;br&gt;</translation>
    </message>
    <message>
        <source>HDRPostProcessingDockWidget PanoramaMode</source>
        <translation>In 360° panorama mode the edges of an all-round panorama stay seamless.</translation>
    </message>
    <message>
        <source>Expertenmodus</source>
        <translation>Expert mode</translation>
    </message>
    <message>
        <source>Layer Effekt: </source>
        <translation>Layer effect: </translation>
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
        <translation>Delete all shapes</translation>
    </message>
    <message>
        <source>Alle Operatoren entfernen</source>
        <translation>Remove all operators</translation>
    </message>
    <message>
        <source>Dämmerung</source>
        <translation>Dusk</translation>
    </message>
    <message>
        <source>Farbton</source>
        <translation>Hue</translation>
    </message>
    <message>
        <source>Filmtyp</source>
        <translation>Film type</translation>
    </message>
    <message>
        <source>Geometrien einfügen</source>
        <translation>Paste shapes</translation>
    </message>
    <message>
        <source>Grauwandlung</source>
        <translation>Black and white</translation>
    </message>
    <message>
        <source>Intensität</source>
        <translation>Intensity</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Körnung</source>
        <translation>Grain</translation>
    </message>
    <message>
        <source>Lichtwirkung</source>
        <translation>Light mood</translation>
    </message>
    <message>
        <source>Message Echtzeit-Wiedergabe nur im Preview Mode</source>
        <translation>Real-time playback runs in preview mode only. Switch preview mode on?</translation>
    </message>
    <message>
        <source>Nacht</source>
        <translation>Night</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Operator entfernen</source>
        <translation>Remove operator</translation>
    </message>
    <message>
        <source>Soll der Operator &quot;%1&quot; aus der Liste entfernt werden?</source>
        <translation>Remove the operator &quot;%1&quot; from the list?</translation>
    </message>
    <message>
        <source>Sollen alle Geometrien aus dem Zwischenspeicher eingefügt werden?</source>
        <translation>Paste all shapes from the clipboard?</translation>
    </message>
    <message>
        <source>Sollen alle Geometrien für diesen Effekt entfernt werden?</source>
        <translation>Remove all shapes of this effect?</translation>
    </message>
    <message>
        <source>Sollen alle Operatoren aus der Liste entfernt werden?</source>
        <translation>Remove all operators from the list?</translation>
    </message>
    <message>
        <source>Tageslicht</source>
        <translation>Daylight</translation>
    </message>
    <message>
        <source>Titel Echtzeit-Wiedergabe</source>
        <translation>Real-time playback</translation>
    </message>
    <message>
        <source>Tooltip Farbfilter blau</source>
        <translation>Blue filter: blues turn lighter, reds and yellows darker</translation>
    </message>
    <message>
        <source>Tooltip Farbfilter cyan</source>
        <translation>Cyan filter: sky and water turn lighter, reds darker</translation>
    </message>
    <message>
        <source>Tooltip Farbfilter gelb</source>
        <translation>Yellow filter: a slightly darker sky, lighter skin</translation>
    </message>
    <message>
        <source>Tooltip Farbfilter grun</source>
        <translation>Green filter: foliage turns lighter, reds darker</translation>
    </message>
    <message>
        <source>Tooltip Farbfilter orange</source>
        <translation>Orange filter: a darker sky, smooth skin</translation>
    </message>
    <message>
        <source>Tooltip Farbfilter rot</source>
        <translation>Red filter: a very dark sky, strong contrast</translation>
    </message>
    <message>
        <source>Tooltip Farbfilter violett</source>
        <translation>Violet filter: violets and blues turn lighter, greens darker</translation>
    </message>
    <message>
        <source>Tooltip Farbfilter weiss</source>
        <translation>No colour filter: all colours weigh the same</translation>
    </message>
    <message>
        <source>Tooltip Filmtyp</source>
        <translation>Chooses the look of a film stock for the picture</translation>
    </message>
    <message>
        <source>Tooltip Filmtyp PostButton</source>
        <translation>Apply the film type after the filters</translation>
    </message>
    <message>
        <source>Tooltip Filmtyp PreButton</source>
        <translation>Apply the film type before the black-and-white conversion and the filters</translation>
    </message>
    <message>
        <source>gering</source>
        <translation>low</translation>
    </message>
    <message>
        <source>hoch</source>
        <translation>high</translation>
    </message>
    <message>
        <source>schwach</source>
        <translation>weak</translation>
    </message>
    <message>
        <source>stark</source>
        <translation>strong</translation>
    </message>
    <message>
        <source>tooltip Filmtype Graining Slider</source>
        <translation>Strength of the film grain</translation>
    </message>
    <message>
        <source>tooltip Filmtype Intensity Slider</source>
        <translation>How strongly the film type acts</translation>
    </message>
    <message>
        <source>tooltip Greyscale Farbton Slider</source>
        <translation>Hue of the black-and-white conversion's colour filter</translation>
    </message>
    <message>
        <source>tooltip Greyscale Intensity Slider</source>
        <translation>Strength of the black-and-white conversion's colour filter</translation>
    </message>
    <message>
        <source>tooltip Lichtwirkung Dämmerung</source>
        <translation>Tone mapping with one extra pass</translation>
    </message>
    <message>
        <source>tooltip Lichtwirkung Nacht</source>
        <translation>Tone mapping with two extra passes</translation>
    </message>
    <message>
        <source>tooltip Lichtwirkung Tageslicht</source>
        <translation>Tone mapping without an extra pass</translation>
    </message>
    <message>
        <source>tooltip Lichtwirkung im Tonemapping</source>
        <translation>Light mood of the tone-mapping operators</translation>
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
        <translation>Switch all off</translation>
    </message>
    <message>
        <source>Alle aktivieren</source>
        <translation>Activate all</translation>
    </message>
    <message>
        <source>Autor:</source>
        <translation>Author:</translation>
    </message>
    <message>
        <source>Benutzer</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Beton/Wolken</source>
        <translation>Concrete/clouds</translation>
    </message>
    <message>
        <source>Bildstimmungs-Assistent</source>
        <translation>Mood assistant</translation>
    </message>
    <message>
        <source>Blüten</source>
        <translation>Blossoms</translation>
    </message>
    <message>
        <source>EM Preset: abschweifend &amp; geheimnisvoll</source>
        <translation>Mood: wandering &amp; mysterious</translation>
    </message>
    <message>
        <source>EM Preset: abschweifend &amp; verträumt</source>
        <translation>Mood: wandering &amp; dreamy</translation>
    </message>
    <message>
        <source>EM Preset: alt &amp; geheimnisvoll</source>
        <translation>Mood: old &amp; mysterious</translation>
    </message>
    <message>
        <source>EM Preset: aufgebracht &amp; dramatisch</source>
        <translation>Mood: agitated &amp; dramatic</translation>
    </message>
    <message>
        <source>EM Preset: cool &amp; glamour</source>
        <translation>Mood: cool &amp; glamour</translation>
    </message>
    <message>
        <source>EM Preset: dramatisch &amp; alt</source>
        <translation>Mood: dramatic &amp; old</translation>
    </message>
    <message>
        <source>EM Preset: dramatisch &amp; trist</source>
        <translation>Mood: dramatic &amp; dreary</translation>
    </message>
    <message>
        <source>EM Preset: geheimnisvoll &amp; dramatisch</source>
        <translation>Mood: mysterious &amp; dramatic</translation>
    </message>
    <message>
        <source>EM Preset: geheimnisvoll &amp; verträumt</source>
        <translation>Mood: mysterious &amp; dreamy</translation>
    </message>
    <message>
        <source>EM Preset: glamour &amp; sanft</source>
        <translation>Mood: glamour &amp; gentle</translation>
    </message>
    <message>
        <source>EM Preset: modern &amp; trist</source>
        <translation>Mood: modern &amp; dreary</translation>
    </message>
    <message>
        <source>EM Preset: modern &amp; verträumt</source>
        <translation>Mood: modern &amp; dreamy</translation>
    </message>
    <message>
        <source>EM Preset: neutral</source>
        <translation>Mood: neutral</translation>
    </message>
    <message>
        <source>EM Preset: sanft &amp; konzentriert</source>
        <translation>Mood: gentle &amp; focused</translation>
    </message>
    <message>
        <source>EM Preset: sommerlich &amp; cool</source>
        <translation>Mood: summery &amp; cool</translation>
    </message>
    <message>
        <source>EM Preset: sommerlich &amp; glamour</source>
        <translation>Mood: summery &amp; glamour</translation>
    </message>
    <message>
        <source>EM Preset: trist &amp; winterlich</source>
        <translation>Mood: dreary &amp; wintry</translation>
    </message>
    <message>
        <source>EM Preset: verträumt &amp; abschweifend</source>
        <translation>Mood: dreamy &amp; wandering</translation>
    </message>
    <message>
        <source>EM Preset: verträumt &amp; alt</source>
        <translation>Mood: dreamy &amp; old</translation>
    </message>
    <message>
        <source>EM Preset: verträumt &amp; sommerlich</source>
        <translation>Mood: dreamy &amp; summery</translation>
    </message>
    <message>
        <source>EM Preset: winterlich &amp; dramatisch</source>
        <translation>Mood: wintry &amp; dramatic</translation>
    </message>
    <message>
        <source>Glättung</source>
        <translation>Smoothing</translation>
    </message>
    <message>
        <source>Herbstlaub</source>
        <translation>Autumn leaves</translation>
    </message>
    <message>
        <source>Himmel</source>
        <translation>Sky</translation>
    </message>
    <message>
        <source>Himmel/Wolken</source>
        <translation>Sky/clouds</translation>
    </message>
    <message>
        <source>Holz/Steine</source>
        <translation>Wood/stones</translation>
    </message>
    <message>
        <source>Jpg-Qualität</source>
        <translation>JPEG quality</translation>
    </message>
    <message>
        <source>Korrekturfenster Öffnen</source>
        <translation>Open correction window</translation>
    </message>
    <message>
        <source>Kratzer/Sensorverunreinigungen</source>
        <translation>Scratches/sensor dust</translation>
    </message>
    <message>
        <source>Lichter</source>
        <translation>Highlights</translation>
    </message>
    <message>
        <source>Mitteltöne</source>
        <translation>Midtones</translation>
    </message>
    <message>
        <source>Optimierungs-Assistent</source>
        <translation>Optimizer assistant</translation>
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
        <translation>Sand/stones</translation>
    </message>
    <message>
        <source>Schatten</source>
        <translation>Shadows</translation>
    </message>
    <message>
        <source>Schnee/Wolken</source>
        <translation>Snow/clouds</translation>
    </message>
    <message>
        <source>Struktur-Assistent</source>
        <translation>Structure assistant</translation>
    </message>
    <message>
        <source>Titel:</source>
        <translation>Title:</translation>
    </message>
    <message>
        <source>Tooltip Emotion Combobox</source>
        <translation>Chooses a mood that sets all seven scales at once.</translation>
    </message>
    <message>
        <source>Tooltip WebAnim Autor</source>
        <translation>The author shown on the animation&apos;s web page.</translation>
    </message>
    <message>
        <source>Tooltip WebAnim Title</source>
        <translation>The title of the animation&apos;s web page.</translation>
    </message>
    <message>
        <source>Wasser/Himmel</source>
        <translation>Water/sky</translation>
    </message>
    <message>
        <source>Web-Animation speichern</source>
        <translation>Save web animation</translation>
    </message>
    <message>
        <source>Web-Animationen</source>
        <translation>Web animations</translation>
    </message>
    <message>
        <source>Wolken/Gischt</source>
        <translation>Clouds/spray</translation>
    </message>
    <message>
        <source>Wolken/Nebel</source>
        <translation>Clouds/fog</translation>
    </message>
    <message>
        <source>abschweifend</source>
        <translation>wandering</translation>
    </message>
    <message>
        <source>alt</source>
        <translation>old</translation>
    </message>
    <message>
        <source>andere</source>
        <translation>other</translation>
    </message>
    <message>
        <source>aufgebracht</source>
        <translation>agitated</translation>
    </message>
    <message>
        <source>blauer Himmel</source>
        <translation>blue sky</translation>
    </message>
    <message>
        <source>cool</source>
        <translation>cool</translation>
    </message>
    <message>
        <source>dramatisch</source>
        <translation>dramatic</translation>
    </message>
    <message>
        <source>dunkel</source>
        <translation>dark</translation>
    </message>
    <message>
        <source>geheimnisvoll</source>
        <translation>mysterious</translation>
    </message>
    <message>
        <source>geringe Schärfe</source>
        <translation>low sharpness</translation>
    </message>
    <message>
        <source>glamour</source>
        <translation>glamour</translation>
    </message>
    <message>
        <source>gringe Farbe</source>
        <translation>weak colour</translation>
    </message>
    <message>
        <source>grünes Laub</source>
        <translation>green leaves</translation>
    </message>
    <message>
        <source>hell</source>
        <translation>bright</translation>
    </message>
    <message>
        <source>hohe Schärfe</source>
        <translation>high sharpness</translation>
    </message>
    <message>
        <source>konzentriert</source>
        <translation>focused</translation>
    </message>
    <message>
        <source>kräftige Farbe</source>
        <translation>strong colour</translation>
    </message>
    <message>
        <source>leer</source>
        <translation>empty</translation>
    </message>
    <message>
        <source>mittlere Schärfe</source>
        <translation>medium sharpness</translation>
    </message>
    <message>
        <source>modern</source>
        <translation>modern</translation>
    </message>
    <message>
        <source>normale Farbe</source>
        <translation>normal colour</translation>
    </message>
    <message>
        <source>optimale Dynamik</source>
        <translation>optimal dynamics</translation>
    </message>
    <message>
        <source>optimale Entrauschung</source>
        <translation>optimal noise reduction</translation>
    </message>
    <message>
        <source>optimale Klarheit</source>
        <translation>optimal clarity</translation>
    </message>
    <message>
        <source>optimale Schärfe</source>
        <translation>optimal sharpness</translation>
    </message>
    <message>
        <source>optimaler Tonwert</source>
        <translation>optimal tonal value</translation>
    </message>
    <message>
        <source>organisch</source>
        <translation>organic</translation>
    </message>
    <message>
        <source>sanft</source>
        <translation>gentle</translation>
    </message>
    <message>
        <source>schwächer</source>
        <translation>weaker</translation>
    </message>
    <message>
        <source>sommerlich</source>
        <translation>summery</translation>
    </message>
    <message>
        <source>stärker</source>
        <translation>stronger</translation>
    </message>
    <message>
        <source>tooltip Age Slider</source>
        <translation>From old to modern.</translation>
    </message>
    <message>
        <source>tooltip Cool Slider</source>
        <translation>From cool to agitated.</translation>
    </message>
    <message>
        <source>tooltip Dream Slider</source>
        <translation>From dreamy to dramatic.</translation>
    </message>
    <message>
        <source>tooltip Emotion Decrease</source>
        <translation>Weakens the whole mood.</translation>
    </message>
    <message>
        <source>tooltip Emotion Increase</source>
        <translation>Strengthens the whole mood.</translation>
    </message>
    <message>
        <source>tooltip Emotion Random</source>
        <translation>Chooses a random mood.</translation>
    </message>
    <message>
        <source>tooltip Emotion ResetButton</source>
        <translation>Resets the mood to neutral.</translation>
    </message>
    <message>
        <source>tooltip EmotionButton</source>
        <translation>Moves this row&apos;s mood by one step.</translation>
    </message>
    <message>
        <source>tooltip Emotions-Assistent</source>
        <translation>Sets the picture&apos;s mood on seven scales.</translation>
    </message>
    <message>
        <source>tooltip Entrauschen Optimal</source>
        <translation>Optimal noise reduction on/off.</translation>
    </message>
    <message>
        <source>tooltip Entrauschen Slider</source>
        <translation>Trend of the noise reduction.</translation>
    </message>
    <message>
        <source>tooltip Farbdynamik Optimal</source>
        <translation>Optimal colour dynamics on/off.</translation>
    </message>
    <message>
        <source>tooltip Farbdynamik Slider</source>
        <translation>Trend of the colour dynamics.</translation>
    </message>
    <message>
        <source>tooltip Focus Slider</source>
        <translation>From wandering to focused.</translation>
    </message>
    <message>
        <source>tooltip Gamma Optimal</source>
        <translation>Optimal tonal value on/off.</translation>
    </message>
    <message>
        <source>tooltip Gamma Slider</source>
        <translation>Trend of the tonal value.</translation>
    </message>
    <message>
        <source>tooltip Happyness Slider</source>
        <translation>From dreary to glamour.</translation>
    </message>
    <message>
        <source>tooltip Jpg-Qualität</source>
        <translation>The JPEG quality of the animation&apos;s pictures.</translation>
    </message>
    <message>
        <source>tooltip Klarheit Optimal</source>
        <translation>Optimal clarity on/off.</translation>
    </message>
    <message>
        <source>tooltip Klarheit Slider</source>
        <translation>Trend of the clarity.</translation>
    </message>
    <message>
        <source>tooltip Korrekturfenster Öffnen</source>
        <translation>Opens the window that removes scratches and sensor spots.</translation>
    </message>
    <message>
        <source>tooltip Kratzer &amp; Sensorfehler</source>
        <translation>Removes scratches and sensor dust.</translation>
    </message>
    <message>
        <source>tooltip Optimierungs-Assistent</source>
        <translation>Optimizes noise, tonal value, clarity, colour and sharpness.</translation>
    </message>
    <message>
        <source>tooltip Optimize Alle aktivieren</source>
        <translation>Activates all optimizations.</translation>
    </message>
    <message>
        <source>tooltip Optimize Alles abschalten</source>
        <translation>Switches all optimizations off.</translation>
    </message>
    <message>
        <source>tooltip Schärfen Optimal</source>
        <translation>Optimal sharpness on/off.</translation>
    </message>
    <message>
        <source>tooltip Schärfen Slider</source>
        <translation>Trend of the sharpness.</translation>
    </message>
    <message>
        <source>tooltip Season Slider</source>
        <translation>From wintry to summery.</translation>
    </message>
    <message>
        <source>tooltip Secret Slider</source>
        <translation>From mysterious to gentle.</translation>
    </message>
    <message>
        <source>tooltip Stencil an/aus</source>
        <translation>Shows or hides the corrections.</translation>
    </message>
    <message>
        <source>tooltip Struktur Glättung Slider</source>
        <translation>Smoothing of the detected structures.</translation>
    </message>
    <message>
        <source>tooltip Struktur Slider</source>
        <translation>Share of this picture class.</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Altstadt</source>
        <translation>Scene: old town</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Blumen</source>
        <translation>Scene: flowers</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Farbe</source>
        <translation>Scene: colour</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Full</source>
        <translation>Sets all classes to 100%.</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Helligkeit</source>
        <translation>Scene: brightness</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Landschaft</source>
        <translation>Scene: landscape</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Schneeberge</source>
        <translation>Scene: snowy mountains</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Schärfe</source>
        <translation>Scene: sharpness</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Strand</source>
        <translation>Scene: beach</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Wald</source>
        <translation>Scene: forest</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Wüste</source>
        <translation>Scene: desert</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ Zero</source>
        <translation>Sets all classes to 0%.</translation>
    </message>
    <message>
        <source>tooltip Struktur Typ keiner</source>
        <translation>No structure detection.</translation>
    </message>
    <message>
        <source>tooltip Struktur anzeigen</source>
        <translation>Shows the detected structures.</translation>
    </message>
    <message>
        <source>tooltip Struktur-Assistent</source>
        <translation>Describes the kind of scene for the structure detection.</translation>
    </message>
    <message>
        <source>tooltip Web-Animation speichern</source>
        <translation>Saves the animation as a web page.</translation>
    </message>
    <message>
        <source>tooltip Web-Animationen</source>
        <translation>Saves an animation of the result as a web page.</translation>
    </message>
    <message>
        <source>trist</source>
        <translation>dreary</translation>
    </message>
    <message>
        <source>verträumt</source>
        <translation>dreamy</translation>
    </message>
    <message>
        <source>winterlich</source>
        <translation>wintry</translation>
    </message>
</context>
<context>
    <name>HDRTonemappingListWidget</name>
    <message>
        <source>hinzufügen</source>
        <translation>Add</translation>
    </message>
</context>
<context>
    <name>_QListWidget</name>
    <message>
        <source>aktivieren</source>
        <translation>Switch on</translation>
    </message>
    <message>
        <source>deaktivieren</source>
        <translation>Switch off</translation>
    </message>
    <message>
        <source>m_pFilterAllActivateAct</source>
        <translation>Switch on all filters</translation>
    </message>
    <message>
        <source>m_pFilterAllToggleAct</source>
        <translation>Switch on all up to this one</translation>
    </message>
    <message>
        <source>m_pFilterAllSingleAct</source>
        <translation>Switch on only this filter</translation>
    </message>
    <message>
        <source>m_pFilterAllDeactivateAct</source>
        <translation>Switch off all filters</translation>
    </message>
    <message>
        <source>kopieren</source>
        <translation>Duplicate</translation>
    </message>
    <message>
        <source>zurücksetzen</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>zum Listenanfang</source>
        <translation>Move to top</translation>
    </message>
    <message>
        <source>zum Listenende</source>
        <translation>Move to bottom</translation>
    </message>
    <message>
        <source>entfernen</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>alle entfernen</source>
        <translation>Remove all</translation>
    </message>
</context>
<context>
    <name>_QListWidgetWithContextMenu</name>
    <message>
        <source>zurücksetzen</source>
        <translation>Reset</translation>
    </message>
</context>
<context>
    <name>PPOperators.xml</name>
    <message>
        <source>Tonemapping Fattal</source>
        <translation>Tone mapping: gradient compression</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTMfattal</source>
        <translation>Compresses large brightness differences through the picture's gradients and keeps fine detail.</translation>
    </message>
    <message>
        <source>Radius</source>
        <translation>Radius</translation>
    </message>
    <message>
        <source>tooltip TM Radius</source>
        <translation>Size of the neighbourhood from which the local brightness is taken</translation>
    </message>
    <message>
        <source>klein</source>
        <translation>small</translation>
    </message>
    <message>
        <source>groß</source>
        <translation>large</translation>
    </message>
    <message>
        <source>Intensität</source>
        <translation>Intensity</translation>
    </message>
    <message>
        <source>tooltip TM Intensität</source>
        <translation>Strength of the dynamic-range compression</translation>
    </message>
    <message>
        <source>niedrig</source>
        <translation>low</translation>
    </message>
    <message>
        <source>hoch</source>
        <translation>high</translation>
    </message>
    <message>
        <source>Lichtkompression</source>
        <translation>Compression</translation>
    </message>
    <message>
        <source>tooltip TM Lichtkompression</source>
        <translation>How strongly bright areas are compressed</translation>
    </message>
    <message>
        <source>gering</source>
        <translation>slight</translation>
    </message>
    <message>
        <source>stark</source>
        <translation>strong</translation>
    </message>
    <message>
        <source>Makrodetail</source>
        <translation>Macro detail</translation>
    </message>
    <message>
        <source>tooltip TM Makrodetail</source>
        <translation>Emphasises the large structures of the picture</translation>
    </message>
    <message>
        <source>Mikrodetail</source>
        <translation>Micro detail</translation>
    </message>
    <message>
        <source>tooltip TM Mikrodetail</source>
        <translation>Emphasises the fine structures of the picture</translation>
    </message>
    <message>
        <source>Maskierung</source>
        <translation>Masking</translation>
    </message>
    <message>
        <source>tooltip TM Maskierung</source>
        <translation>Curve that sets how strongly each brightness range is processed</translation>
    </message>
    <message>
        <source>tooltip LayerEffekt Combo</source>
        <translation>Blend mode with which the filter result is laid over the picture</translation>
    </message>
    <message>
        <source>tooltip Geometry</source>
        <translation>Areas the filter works on</translation>
    </message>
    <message>
        <source>Tonemapping Mittelwert</source>
        <translation>Tone mapping: mean</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTMmeanlog</source>
        <translation>Maps the brightness through the logarithmic mean of the neighbourhood.</translation>
    </message>
    <message>
        <source>Tonemapping Mittelwert-Exponent</source>
        <translation>Tone mapping: mean exponent</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTMmeanexp</source>
        <translation>Maps the brightness through an exponent of the local mean.</translation>
    </message>
    <message>
        <source>Tonemapping Sigmoid</source>
        <translation>Tone mapping: sigmoid</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTMsigmoid</source>
        <translation>Soft S-curve around the local mean, for a natural look.</translation>
    </message>
    <message>
        <source>Tonemapping Surreal</source>
        <translation>Tone mapping: surreal</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTMmeandiff</source>
        <translation>Amplifies the difference from the local mean for a surreal look.</translation>
    </message>
    <message>
        <source>Tonemapping Quotient</source>
        <translation>Tone mapping: quotient</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTMmeanlin</source>
        <translation>Divides the brightness by the local mean.</translation>
    </message>
    <message>
        <source>Tonemapping Gradient-Luminanz</source>
        <translation>Tone mapping: gradient luminance</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTMgradlum</source>
        <translation>Combines gradients and brightness into a vivid mapping.</translation>
    </message>
    <message>
        <source>Tonemapping Konstanter Gradient</source>
        <translation>Tone mapping: constant gradient</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTMconstgradlum</source>
        <translation>Gradient mapping with an even strength across the picture.</translation>
    </message>
    <message>
        <source>Tonemapping Mittelwert-Gradient</source>
        <translation>Tone mapping: mean gradient</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTMlummeangrad</source>
        <translation>Combines the local mean with the picture's gradients.</translation>
    </message>
    <message>
        <source>Kantenverstärker</source>
        <translation>Edge enhancer</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelEnhance</source>
        <translation>Brings out edges and structures at two scales.</translation>
    </message>
    <message>
        <source>tooltip Slider Radius</source>
        <translation>Size of the neighbourhood the filter looks at</translation>
    </message>
    <message>
        <source>tooltip Slider Makrodetail</source>
        <translation>Strength for large structures</translation>
    </message>
    <message>
        <source>tooltip Slider Mikrodetail</source>
        <translation>Strength for fine structures</translation>
    </message>
    <message>
        <source>tooltip Spline Maskierung</source>
        <translation>Curve that sets how strongly each brightness range is processed</translation>
    </message>
    <message>
        <source>Schärfen</source>
        <translation>Sharpen</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSharpen</source>
        <translation>Sharpens the picture with a small edge filter.</translation>
    </message>
    <message>
        <source>Stärke</source>
        <translation>Strength</translation>
    </message>
    <message>
        <source>tooltip Slider Stärke</source>
        <translation>Strength of the filter</translation>
    </message>
    <message>
        <source>Entrauschen</source>
        <translation>Denoise</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDeNoiseAverage</source>
        <translation>Reduces noise by averaging neighbouring pixels.</translation>
    </message>
    <message>
        <source>Schärfe</source>
        <translation>Sharpness</translation>
    </message>
    <message>
        <source>tooltip Slider Schärfe</source>
        <translation>How much sharpness is kept while denoising</translation>
    </message>
    <message>
        <source>scharf</source>
        <translation>sharp</translation>
    </message>
    <message>
        <source>weich</source>
        <translation>soft</translation>
    </message>
    <message>
        <source>Entrauschen (Median)</source>
        <translation>Denoise (median)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDeNoiseMedian</source>
        <translation>Reduces noise and single outliers with a median filter.</translation>
    </message>
    <message>
        <source>Linsenkorrektur</source>
        <translation>Lens correction</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelLensCorrection</source>
        <translation>Corrects the barrel or pincushion distortion of a lens.</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>tooltip Position Position</source>
        <translation>Centre of the effect in the picture</translation>
    </message>
    <message>
        <source>automatischer Schwarz/Weißpunkt</source>
        <translation>Automatic black and white point</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelautomaticbwpoint</source>
        <translation>Stretches the tones between the darkest and the brightest point of the picture.</translation>
    </message>
    <message>
        <source>Helligkeit Kontrast Gamma</source>
        <translation>Brightness, contrast, gamma</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelBasicTools</source>
        <translation>Basic settings: brightness, contrast and gamma correction.</translation>
    </message>
    <message>
        <source>Helligkeit</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>tooltip Slider Helligkeit</source>
        <translation>Makes the picture brighter or darker</translation>
    </message>
    <message>
        <source>dunkel</source>
        <translation>dark</translation>
    </message>
    <message>
        <source>hell</source>
        <translation>bright</translation>
    </message>
    <message>
        <source>Kontrast</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>tooltip Slider Kontrast</source>
        <translation>Distance between bright and dark tones</translation>
    </message>
    <message>
        <source>Gamma Korrektur</source>
        <translation>Gamma correction</translation>
    </message>
    <message>
        <source>tooltip Slider Gamma Korrektur</source>
        <translation>Brightens or darkens the midtones</translation>
    </message>
    <message>
        <source>Licht/Schatten anpassen</source>
        <translation>Adjust highlights and shadows</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelLightShadow</source>
        <translation>Clips highlights and shadows and adjusts each on its own.</translation>
    </message>
    <message>
        <source>Lichter abschneiden</source>
        <translation>Clip highlights</translation>
    </message>
    <message>
        <source>tooltip Slider Lichter abschneiden</source>
        <translation>Share of the brightest tones that become white</translation>
    </message>
    <message>
        <source>Schatten abschneiden</source>
        <translation>Clip shadows</translation>
    </message>
    <message>
        <source>tooltip Slider Schatten abschneiden</source>
        <translation>Share of the darkest tones that become black</translation>
    </message>
    <message>
        <source>Lichter anpassen</source>
        <translation>Adjust highlights</translation>
    </message>
    <message>
        <source>tooltip Slider Lichter anpassen</source>
        <translation>Brightens or darkens the highlights</translation>
    </message>
    <message>
        <source>Schatten anpassen</source>
        <translation>Adjust shadows</translation>
    </message>
    <message>
        <source>tooltip Slider Schatten anpassen</source>
        <translation>Brightens or darkens the shadows</translation>
    </message>
    <message>
        <source>manueller Schwarz/Weißpunkt</source>
        <translation>Manual black and white point</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelmanualbwpoint</source>
        <translation>Sets the black and white points by hand.</translation>
    </message>
    <message>
        <source>Schwarzpunkt</source>
        <translation>Black point</translation>
    </message>
    <message>
        <source>tooltip Slider Schwarzpunkt</source>
        <translation>Tone that becomes black</translation>
    </message>
    <message>
        <source>Weißpunkt</source>
        <translation>White point</translation>
    </message>
    <message>
        <source>tooltip Slider Weißpunkt</source>
        <translation>Tone that becomes white</translation>
    </message>
    <message>
        <source>Percentile justieren</source>
        <translation>Adjust percentiles</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelpercentbwpoint</source>
        <translation>Shifts shadows, midtones and highlights by shares of the histogram.</translation>
    </message>
    <message>
        <source>Schatten</source>
        <translation>Shadows</translation>
    </message>
    <message>
        <source>tooltip Slider Schatten</source>
        <translation>Position of the shadows</translation>
    </message>
    <message>
        <source>Mitteltöne</source>
        <translation>Midtones</translation>
    </message>
    <message>
        <source>tooltip Slider Mitteltöne</source>
        <translation>Position of the midtones</translation>
    </message>
    <message>
        <source>Lichter</source>
        <translation>Highlights</translation>
    </message>
    <message>
        <source>tooltip Slider Lichter</source>
        <translation>Position of the highlights</translation>
    </message>
    <message>
        <source>Vignettierung</source>
        <translation>Vignette</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelVignette</source>
        <translation>Darkens or tints the picture's edges around a chosen centre.</translation>
    </message>
    <message>
        <source>tooltip Slider Intensität</source>
        <translation>Strength of the effect</translation>
    </message>
    <message>
        <source>Seitenverhältnis</source>
        <translation>Aspect ratio</translation>
    </message>
    <message>
        <source>tooltip Slider Seitenverhältnis</source>
        <translation>Shape of the effect, from round to wide</translation>
    </message>
    <message>
        <source>breit</source>
        <translation>wide</translation>
    </message>
    <message>
        <source>Farbton</source>
        <translation>Tint</translation>
    </message>
    <message>
        <source>tooltip Color Farbton</source>
        <translation>Colour of the effect</translation>
    </message>
    <message>
        <source>Gradationskurve</source>
        <translation>Tone curve</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelGradationLagrange</source>
        <translation>Changes the tones through a freely shaped curve.</translation>
    </message>
    <message>
        <source>tooltip Spline Gradationskurve</source>
        <translation>Curve from input tones to output tones</translation>
    </message>
    <message>
        <source>Körnung hinzufügen</source>
        <translation>Add grain</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelAddGrain</source>
        <translation>Lays a film grain over the picture.</translation>
    </message>
    <message>
        <source>Körnung</source>
        <translation>Grain</translation>
    </message>
    <message>
        <source>tooltip Slider Körnung</source>
        <translation>Strength of the grain</translation>
    </message>
    <message>
        <source>Glättung</source>
        <translation>Smoothing</translation>
    </message>
    <message>
        <source>tooltip Slider Glättung</source>
        <translation>Softness of the grain</translation>
    </message>
    <message>
        <source>Bleach Bypass</source>
        <translation>Bleach bypass</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelBleachBypass</source>
        <translation>Desaturated, high-contrast look like film developed without the bleach bath.</translation>
    </message>
    <message>
        <source>Entfärbung</source>
        <translation>Desaturation</translation>
    </message>
    <message>
        <source>tooltip Slider Entfärbung</source>
        <translation>How strongly the colours are reduced</translation>
    </message>
    <message>
        <source>Local Contrast</source>
        <translation>Local contrast</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelLocalContrast</source>
        <translation>Raises the contrast in each pixel's neighbourhood.</translation>
    </message>
    <message>
        <source>Local Contour</source>
        <translation>Local contour</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelLocalContour</source>
        <translation>Emphasises outlines through the local contrast.</translation>
    </message>
    <message>
        <source>Schwarz-Weiß</source>
        <translation>Black and white</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelBlackWhite</source>
        <translation>Turns the picture into grey tones.</translation>
    </message>
    <message>
        <source>Zentrum belichten</source>
        <translation>Expose the centre</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelCenterLight</source>
        <translation>Brightens the centre and darkens the edges.</translation>
    </message>
    <message>
        <source>Mitte</source>
        <translation>Centre</translation>
    </message>
    <message>
        <source>tooltip Slider Mitte</source>
        <translation>Brightness in the centre</translation>
    </message>
    <message>
        <source>Ränder</source>
        <translation>Edges</translation>
    </message>
    <message>
        <source>tooltip Slider Ränder</source>
        <translation>Brightness at the edges</translation>
    </message>
    <message>
        <source>Aspekt</source>
        <translation>Aspect</translation>
    </message>
    <message>
        <source>tooltip Slider Aspekt</source>
        <translation>Shape of the exposed area</translation>
    </message>
    <message>
        <source>graue Tinte</source>
        <translation>Grey ink</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorTint</source>
        <translation>Reduces the colours as if with grey ink.</translation>
    </message>
    <message>
        <source>Bleichung</source>
        <translation>Bleaching</translation>
    </message>
    <message>
        <source>tooltip Slider Bleichung</source>
        <translation>How strongly the colours are bleached</translation>
    </message>
    <message>
        <source>Bildleuchten</source>
        <translation>Image glow</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelImageBloom</source>
        <translation>Makes bright areas glow softly.</translation>
    </message>
    <message>
        <source>Temperatur</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>tooltip Slider Temperatur</source>
        <translation>Colour temperature of the glow</translation>
    </message>
    <message>
        <source>warm</source>
        <translation>warm</translation>
    </message>
    <message>
        <source>kalt</source>
        <translation>cold</translation>
    </message>
    <message>
        <source>Gemälde</source>
        <translation>Painting</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelOilpaint</source>
        <translation>Makes the picture look painted in oil.</translation>
    </message>
    <message>
        <source>künstlerischer Kantenverstärker</source>
        <translation>Artistic edge enhancer</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelArtworkEnhance</source>
        <translation>Exaggerates edges for a graphic look.</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Detail</translation>
    </message>
    <message>
        <source>tooltip Slider Detail</source>
        <translation>Fineness of the edges</translation>
    </message>
    <message>
        <source>Solarize</source>
        <translation>Solarise</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorSolarize</source>
        <translation>Inverts the bright tones like solarisation in the darkroom.</translation>
    </message>
    <message>
        <source>Posterize</source>
        <translation>Posterise</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelPosterize</source>
        <translation>Reduces the number of tone steps.</translation>
    </message>
    <message>
        <source>Abstufungen</source>
        <translation>Steps</translation>
    </message>
    <message>
        <source>tooltip Slider Abstufungen</source>
        <translation>Number of tone steps that remain</translation>
    </message>
    <message>
        <source>wenige</source>
        <translation>few</translation>
    </message>
    <message>
        <source>viele</source>
        <translation>many</translation>
    </message>
    <message>
        <source>Bewegungsunschärfe reduzieren</source>
        <translation>Reduce motion blur</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDirSharpen</source>
        <translation>Takes blur along the drawn direction back out of the picture.</translation>
    </message>
    <message>
        <source>Richtung</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>tooltip Line Richtung</source>
        <translation>Direction and length of the movement, drawn into the picture</translation>
    </message>
    <message>
        <source>Horizont ausrichten</source>
        <translation>Straighten horizon</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHorizon</source>
        <translation>Turns the picture by a few degrees until the horizon is level.</translation>
    </message>
    <message>
        <source>Bogenminuten</source>
        <translation>Arc minutes</translation>
    </message>
    <message>
        <source>tooltip Slider Bogenminuten</source>
        <translation>Angle of the turn in arc minutes (60 arc minutes make one degree)</translation>
    </message>
    <message>
        <source>links</source>
        <translation>left</translation>
    </message>
    <message>
        <source>rechts</source>
        <translation>right</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>tooltip Slider Zoom</source>
        <translation>Enlarges the picture about the centre so that no black borders remain</translation>
    </message>
    <message>
        <source>Zentrum</source>
        <translation>Centre</translation>
    </message>
    <message>
        <source>tooltip Position Zentrum</source>
        <translation>Centre of the distortion in the picture</translation>
    </message>
    <message>
        <source>Drehung</source>
        <translation>Rotation</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelRotate</source>
        <translation>Turns the picture about the centre, if wished with a twist that grows outwards.</translation>
    </message>
    <message>
        <source>Winkel</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>tooltip Slider Winkel</source>
        <translation>Angle of the turn</translation>
    </message>
    <message>
        <source>Twist</source>
        <translation>Twist</translation>
    </message>
    <message>
        <source>tooltip Slider Twist</source>
        <translation>Twist that grows with the distance from the centre</translation>
    </message>
    <message>
        <source>Magnet</source>
        <translation>Magnet</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelMagnet</source>
        <translation>Pulls a ring of pixels toward the centre or pushes it away.</translation>
    </message>
    <message>
        <source>anziehen</source>
        <translation>attract</translation>
    </message>
    <message>
        <source>abstoßen</source>
        <translation>repel</translation>
    </message>
    <message>
        <source>Größe</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>tooltip Slider Größe</source>
        <translation>Size of the distorted area</translation>
    </message>
    <message>
        <source>Airbag</source>
        <translation>Airbag</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelAirbag</source>
        <translation>Bulges the middle of the picture forward like an inflated cushion.</translation>
    </message>
    <message>
        <source>Verzerrung</source>
        <translation>Distortion</translation>
    </message>
    <message>
        <source>tooltip Slider Verzerrung</source>
        <translation>Strength of the bulge</translation>
    </message>
    <message>
        <source>Verwirbeln</source>
        <translation>Twirl</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTwirl</source>
        <translation>Swirls the picture about the centre; the swirl fades out towards its edge.</translation>
    </message>
    <message>
        <source>Motiv verkleinern</source>
        <translation>Shrink subject</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelAddFrame</source>
        <translation>Shrinks the picture about the centre and surrounds it with a black frame.</translation>
    </message>
    <message>
        <source>Perspektive korrigieren</source>
        <translation>Correct perspective</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelPerspective</source>
        <translation>Straightens converging lines vertically and horizontally.</translation>
    </message>
    <message>
        <source>Vertikal</source>
        <translation>Vertical</translation>
    </message>
    <message>
        <source>tooltip Slider Vertikal</source>
        <translation>Correction of converging vertical lines</translation>
    </message>
    <message>
        <source>oben</source>
        <translation>top</translation>
    </message>
    <message>
        <source>unten</source>
        <translation>bottom</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>tooltip Slider Horizontal</source>
        <translation>Correction of converging horizontal lines</translation>
    </message>
    <message>
        <source>Kreis-Weichzeichnung</source>
        <translation>Radial blur</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelRadialBlur</source>
        <translation>Blurs the picture along circles around its middle.</translation>
    </message>
    <message>
        <source>Länge</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>tooltip Slider Länge</source>
        <translation>Length of the blur</translation>
    </message>
    <message>
        <source>kurz</source>
        <translation>short</translation>
    </message>
    <message>
        <source>lang</source>
        <translation>long</translation>
    </message>
    <message>
        <source>Warp</source>
        <translation>Warp</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelWarp</source>
        <translation>Draws glowing streaks from the picture toward the centre, like a jump into hyperspace.</translation>
    </message>
    <message>
        <source>Leuchten</source>
        <translation>Glow</translation>
    </message>
    <message>
        <source>tooltip Slider Leuchten</source>
        <translation>Share of the glow in the streaks</translation>
    </message>
    <message>
        <source>gerichtete Weichzeichnung</source>
        <translation>Directional blur</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDirBlur</source>
        <translation>Blurs the picture along the drawn direction, as if it moved.</translation>
    </message>
    <message>
        <source>Wave Distort</source>
        <translation>Wave Distort</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelWaveDistort</source>
        <translation>Distorts the picture with waves and brightens it where the waves reflect.</translation>
    </message>
    <message>
        <source>horizontal Frequenz</source>
        <translation>Horizontal frequency</translation>
    </message>
    <message>
        <source>tooltip Slider horizontal Frequenz</source>
        <translation>Number of waves across the picture</translation>
    </message>
    <message>
        <source>vertikal Frequenz</source>
        <translation>Vertical frequency</translation>
    </message>
    <message>
        <source>tooltip Slider vertikal Frequenz</source>
        <translation>Number of waves down the picture</translation>
    </message>
    <message>
        <source>horizontal Amplitude</source>
        <translation>Horizontal amplitude</translation>
    </message>
    <message>
        <source>tooltip Slider horizontal Amplitude</source>
        <translation>Height of the waves across the picture</translation>
    </message>
    <message>
        <source>vertikal Amplitude</source>
        <translation>Vertical amplitude</translation>
    </message>
    <message>
        <source>tooltip Slider vertikal Amplitude</source>
        <translation>Height of the waves down the picture</translation>
    </message>
    <message>
        <source>Wellenreflektion</source>
        <translation>Wave reflection</translation>
    </message>
    <message>
        <source>tooltip Spline Wellenreflektion</source>
        <translation>How strongly the waves reflect depending on brightness</translation>
    </message>
    <message>
        <source>Farbton Kantenverstärker</source>
        <translation>Tinted edge enhancer</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorEnhance</source>
        <translation>Enhances edges and detail and tints the enhancement with a colour.</translation>
    </message>
    <message>
        <source>Chromatische Verschiebung</source>
        <translation>Chromatic shift</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelChromaticMove</source>
        <translation>Shifts red, green and blue by different amounts about the position, like the colour fringes of a lens.</translation>
    </message>
    <message>
        <source>Beugung</source>
        <translation>Diffraction</translation>
    </message>
    <message>
        <source>tooltip Slider Beugung</source>
        <translation>Strength of the shift</translation>
    </message>
    <message>
        <source>Rot</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>tooltip Slider Rot</source>
        <translation>Setting for the red share</translation>
    </message>
    <message>
        <source>Grün</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>tooltip Slider Grün</source>
        <translation>Setting for the green share</translation>
    </message>
    <message>
        <source>Blau</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>tooltip Slider Blau</source>
        <translation>Setting for the blue share</translation>
    </message>
    <message>
        <source>Licht/Schatten färben</source>
        <translation>Tint lights and shadows</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorLightShadow</source>
        <translation>Tints the bright and the dark parts of the picture separately.</translation>
    </message>
    <message>
        <source>Lichter färben</source>
        <translation>Tint lights</translation>
    </message>
    <message>
        <source>tooltip Slider Lichter färben</source>
        <translation>Colour of the bright parts of the picture</translation>
    </message>
    <message>
        <source>Schatten färben</source>
        <translation>Tint shadows</translation>
    </message>
    <message>
        <source>tooltip Slider Schatten färben</source>
        <translation>Colour of the dark parts of the picture</translation>
    </message>
    <message>
        <source>manueller Weißabgleich</source>
        <translation>Manual white balance</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelWhitebalance</source>
        <translation>Turns the chosen colour into white and so removes a colour cast.</translation>
    </message>
    <message>
        <source>Farbe</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>tooltip Color Farbe</source>
        <translation>Colour that is to become white in the picture</translation>
    </message>
    <message>
        <source>Farbton Sättigung Belichtung</source>
        <translation>Hue saturation exposure</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHSL</source>
        <translation>Turns the hue and changes saturation and brightness of the whole picture.</translation>
    </message>
    <message>
        <source>tooltip Slider Farbton</source>
        <translation>Turn of the hue</translation>
    </message>
    <message>
        <source>Sättigung</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>tooltip Slider Sättigung</source>
        <translation>More or less colour saturation</translation>
    </message>
    <message>
        <source>blass</source>
        <translation>pale</translation>
    </message>
    <message>
        <source>kräftig</source>
        <translation>vivid</translation>
    </message>
    <message>
        <source>Belichtung</source>
        <translation>Exposure</translation>
    </message>
    <message>
        <source>tooltip Slider Belichtung</source>
        <translation>Brightness of the colours</translation>
    </message>
    <message>
        <source>Farbtöne anpassen</source>
        <translation>Adjust hues</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHueShift</source>
        <translation>Turns the hue of six colour ranges one by one.</translation>
    </message>
    <message>
        <source>Gelb</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>tooltip Slider Gelb</source>
        <translation>Setting for the yellow colours</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>tooltip Slider Cyan</source>
        <translation>Setting for the cyan colours</translation>
    </message>
    <message>
        <source>Violett</source>
        <translation>Violet</translation>
    </message>
    <message>
        <source>tooltip Slider Violett</source>
        <translation>Setting for the violet colours</translation>
    </message>
    <message>
        <source>Farbtöne belichten</source>
        <translation>Expose hues</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHueExpose</source>
        <translation>Brightens or darkens six colour ranges one by one.</translation>
    </message>
    <message>
        <source>Farbpalette</source>
        <translation>Colour palette</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorPalette</source>
        <translation>Raises or lowers the saturation of colours near eight reference colours.</translation>
    </message>
    <message>
        <source>Orange</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>tooltip Slider Orange</source>
        <translation>Saturation of the orange colours</translation>
    </message>
    <message>
        <source>Himmelblau</source>
        <translation>Sky blue</translation>
    </message>
    <message>
        <source>tooltip Slider Himmelblau</source>
        <translation>Saturation of the sky-blue colours</translation>
    </message>
    <message>
        <source>Königsblau</source>
        <translation>Royal blue</translation>
    </message>
    <message>
        <source>tooltip Slider Königsblau</source>
        <translation>Saturation of the royal-blue colours</translation>
    </message>
    <message>
        <source>Lila</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>tooltip Slider Lila</source>
        <translation>Saturation of the purple colours</translation>
    </message>
    <message>
        <source>Magenta</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>tooltip Slider Magenta</source>
        <translation>Saturation of the magenta colours</translation>
    </message>
    <message>
        <source>Sin City</source>
        <translation>Sin City</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSinCity</source>
        <translation>Shows the picture in black and white and keeps only colours near the chosen one.</translation>
    </message>
    <message>
        <source>Sin City Invers</source>
        <translation>Sin City inverted</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelInvSinCity</source>
        <translation>Shows colours near the chosen one in black and white and keeps all others.</translation>
    </message>
    <message>
        <source>Entrauschen Chrominance (HD)</source>
        <translation>Denoise chrominance (HD)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDeNoiseHD</source>
        <translation>Denoises each colour channel with the mean of similar patches around it.</translation>
    </message>
    <message>
        <source>Qualität</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>tooltip Slider Qualität</source>
        <translation>Size of the compared patches and of the search window; higher is more accurate but slower</translation>
    </message>
    <message>
        <source>Entrauschen Luminance (HD)</source>
        <translation>Denoise luminance (HD)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDeNoiseLumHD</source>
        <translation>Denoises with the mean of nearby patches of similar brightness.</translation>
    </message>
    <message>
        <source>Schärfen Chrominance (HD)</source>
        <translation>Sharpen chrominance (HD)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHDSharpen</source>
        <translation>Sharpens each colour channel against the mean of similar patches around it.</translation>
    </message>
    <message>
        <source>Schärfen Luminance (HD)</source>
        <translation>Sharpen luminance (HD)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHDLumSharpen</source>
        <translation>Sharpens against the mean of nearby patches of similar brightness.</translation>
    </message>
    <message>
        <source>Color Contrast</source>
        <translation>Colour contrast</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorContrast</source>
        <translation>Raises the local contrast of each colour channel without blurring edges.</translation>
    </message>
    <message>
        <source>manueller RGB-Punkt</source>
        <translation>Manual RGB point</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelManualRGBpoint</source>
        <translation>Sets the black and white point of red, green and blue separately.</translation>
    </message>
    <message>
        <source>Dunkelrot</source>
        <translation>Dark red</translation>
    </message>
    <message>
        <source>tooltip Slider Dunkelrot</source>
        <translation>Black point of the red channel</translation>
    </message>
    <message>
        <source>Hellrot</source>
        <translation>Light red</translation>
    </message>
    <message>
        <source>tooltip Slider Hellrot</source>
        <translation>White point of the red channel</translation>
    </message>
    <message>
        <source>Dunkelgrün</source>
        <translation>Dark green</translation>
    </message>
    <message>
        <source>tooltip Slider Dunkelgrün</source>
        <translation>Black point of the green channel</translation>
    </message>
    <message>
        <source>Hellgrün</source>
        <translation>Light green</translation>
    </message>
    <message>
        <source>tooltip Slider Hellgrün</source>
        <translation>White point of the green channel</translation>
    </message>
    <message>
        <source>Dunkelblau</source>
        <translation>Dark blue</translation>
    </message>
    <message>
        <source>tooltip Slider Dunkelblau</source>
        <translation>Black point of the blue channel</translation>
    </message>
    <message>
        <source>Hellblau</source>
        <translation>Light blue</translation>
    </message>
    <message>
        <source>tooltip Slider Hellblau</source>
        <translation>White point of the blue channel</translation>
    </message>
    <message>
        <source>Erosion</source>
        <translation>Erosion</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelErode</source>
        <translation>Lets dark detail spread into bright areas: each pixel becomes the weighted mean of its darker neighbours.</translation>
    </message>
    <message>
        <source>Dilatation</source>
        <translation>Dilation</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDilate</source>
        <translation>Lets bright detail spread into dark areas: each pixel becomes the weighted mean of its brighter neighbours.</translation>
    </message>
    <message>
        <source>Doppler</source>
        <translation>Doppler</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDoppler</source>
        <translation>Pulls every pixel towards its most unlike neighbours.</translation>
    </message>
    <message>
        <source>Artefakte reduzieren</source>
        <translation>Reduce artefacts</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelRemoveArtifacts</source>
        <translation>Smooths compression and banding artefacts in flat areas of the picture and spreads the rest with fine dithering.</translation>
    </message>
    <message>
        <source>Korrektur</source>
        <translation>Correction</translation>
    </message>
    <message>
        <source>tooltip Slider Korrektur</source>
        <translation>How strongly flat areas are smoothed</translation>
    </message>
    <message>
        <source>Streuung</source>
        <translation>Spread</translation>
    </message>
    <message>
        <source>tooltip Slider Streuung</source>
        <translation>Number of scales that are averaged</translation>
    </message>
    <message>
        <source>Dither</source>
        <translation>Dither</translation>
    </message>
    <message>
        <source>tooltip Slider Dither</source>
        <translation>Strength of the error diffusion when the picture is quantised again</translation>
    </message>
    <message>
        <source>Weicher Kontrast</source>
        <translation>Soft contrast</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSoftContrast</source>
        <translation>Overlays the picture with its blurred brightness: softer, glowing contrast.</translation>
    </message>
    <message>
        <source>Farbverlauf</source>
        <translation>Colour gradient</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTiltColor</source>
        <translation>Tints the picture with a colour that grows with the distance from the line.</translation>
    </message>
    <message>
        <source>Breite</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>tooltip Slider Breite</source>
        <translation>Width of the band along the line</translation>
    </message>
    <message>
        <source>schmal</source>
        <translation>narrow</translation>
    </message>
    <message>
        <source>tooltip Line Position</source>
        <translation>Position of the line from which the effect grows</translation>
    </message>
    <message>
        <source>Intensives Leuchten</source>
        <translation>Intense glow</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSoftRGBContrast</source>
        <translation>Overlays each colour channel with its blurred copy: a strong coloured glow.</translation>
    </message>
    <message>
        <source>Neon Leuchten</source>
        <translation>Neon glow</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelNeonLight</source>
        <translation>Darkens the picture and lets the pixels of the chosen neon colour glow softly.</translation>
    </message>
    <message>
        <source>Weichheit</source>
        <translation>Softness</translation>
    </message>
    <message>
        <source>tooltip Slider Weichheit</source>
        <translation>Size of the glow</translation>
    </message>
    <message>
        <source>Abdunkeln</source>
        <translation>Darken</translation>
    </message>
    <message>
        <source>tooltip Slider Abdunkeln</source>
        <translation>How strongly the picture is darkened</translation>
    </message>
    <message>
        <source>Bokeh</source>
        <translation>Bokeh</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelBokehBlur</source>
        <translation>Blurs with the shape of a lens aperture; bright pixels weigh more.</translation>
    </message>
    <message>
        <source>Typ</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>tooltip Slider Typ</source>
        <translation>Shape of the aperture</translation>
    </message>
    <message>
        <source>Unschärfe</source>
        <translation>Blur</translation>
    </message>
    <message>
        <source>tooltip Slider Unschärfe</source>
        <translation>Amount of blur</translation>
    </message>
    <message>
        <source>Präzision</source>
        <translation>Precision</translation>
    </message>
    <message>
        <source>tooltip Slider Präzision</source>
        <translation>Resolution at which the blur is computed</translation>
    </message>
    <message>
        <source>Tilt Shift</source>
        <translation>Tilt-shift</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTiltShift</source>
        <translation>Keeps a band along the line sharp and blurs the picture more and more with the distance from it.</translation>
    </message>
    <message>
        <source>tooltip Slider Farbe</source>
        <translation>Change of the colour saturation</translation>
    </message>
    <message>
        <source>Schärfegrenze</source>
        <translation>Sharp band</translation>
    </message>
    <message>
        <source>tooltip Line Schärfegrenze</source>
        <translation>Line along which the picture stays sharp</translation>
    </message>
    <message>
        <source>Nebel</source>
        <translation>Fog</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelTiltFog</source>
        <translation>Lays fog over the picture, densest at the line and thinner on bright pixels.</translation>
    </message>
    <message>
        <source>Dichte</source>
        <translation>Density</translation>
    </message>
    <message>
        <source>tooltip Slider Dichte</source>
        <translation>Density of the fog</translation>
    </message>
    <message>
        <source>Struktur</source>
        <translation>Structure</translation>
    </message>
    <message>
        <source>tooltip Slider Struktur</source>
        <translation>How strongly bright parts of the picture show through the fog</translation>
    </message>
    <message>
        <source>Entrauschen (Varianz)</source>
        <translation>Denoise (variance)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDeNoiseVariance</source>
        <translation>Edge-preserving denoise: each pixel is mixed with the mean of its surroundings, weighted by brightness differences.</translation>
    </message>
    <message>
        <source>Entrauschen (Min-Max)</source>
        <translation>Denoise (min-max)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDeNoiseMinMax</source>
        <translation>Smooths the brightness where the immediate surroundings vary little and leaves edges alone.</translation>
    </message>
    <message>
        <source>Entrauschen (Iterativ)</source>
        <translation>Denoise (iterative)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDeNoiseIterative</source>
        <translation>One variance pass followed by several min-max passes of falling strength.</translation>
    </message>
    <message>
        <source>Iterationen</source>
        <translation>Iterations</translation>
    </message>
    <message>
        <source>tooltip Slider Iterationen</source>
        <translation>Number of min-max passes</translation>
    </message>
    <message>
        <source>Himmel entrauschen</source>
        <translation>Denoise sky</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSkySmooth</source>
        <translation>Smooths the areas whose colour lies close to the sky colour.</translation>
    </message>
    <message>
        <source>Himmelfarbe</source>
        <translation>Sky colour</translation>
    </message>
    <message>
        <source>tooltip Color Himmelfarbe</source>
        <translation>Colour of the sky that is smoothed</translation>
    </message>
    <message>
        <source>Veiling Glare</source>
        <translation>Veiling glare</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelVeilingGlare</source>
        <translation>Lifts every colour channel away from its edge-preserving local mean and so takes the veil out of the picture.</translation>
    </message>
    <message>
        <source>schwach</source>
        <translation>weak</translation>
    </message>
    <message>
        <source>kantenerhaltende Weichzeichnung</source>
        <translation>Edge-preserving blur</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelImageSmooth</source>
        <translation>Smooths flat areas and keeps pixels that stand out strongly from their surroundings.</translation>
    </message>
    <message>
        <source>Farbkanal Weichzeichnung</source>
        <translation>Colour channel blur</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelChannelSmooth</source>
        <translation>Smooths the red, green and blue channels separately, preserving edges.</translation>
    </message>
    <message>
        <source>Rotanteil</source>
        <translation>Red share</translation>
    </message>
    <message>
        <source>tooltip Slider Rotanteil</source>
        <translation>How strongly the red channel is smoothed</translation>
    </message>
    <message>
        <source>Grünanteil</source>
        <translation>Green share</translation>
    </message>
    <message>
        <source>tooltip Slider Grünanteil</source>
        <translation>How strongly the green channel is smoothed</translation>
    </message>
    <message>
        <source>Blauanteil</source>
        <translation>Blue share</translation>
    </message>
    <message>
        <source>tooltip Slider Blauanteil</source>
        <translation>How strongly the blue channel is smoothed</translation>
    </message>
    <message>
        <source>Farbton Weichzeichnung</source>
        <translation>Hue blur</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorSmooth</source>
        <translation>Smooths the areas whose colour lies close to the chosen colour.</translation>
    </message>
    <message>
        <source>Fokus</source>
        <translation>Focus</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelFocus</source>
        <translation>Keeps the picture sharp around a centre and blurs it more and more towards the outside.</translation>
    </message>
    <message>
        <source>Weichzeichnung</source>
        <translation>Blur</translation>
    </message>
    <message>
        <source>tooltip Slider Weichzeichnung</source>
        <translation>Radius of the blur outside the sharp area</translation>
    </message>
    <message>
        <source>tooltip Slider Schärfebereich</source>
        <translation>Size of the sharp area around the centre</translation>
    </message>
    <message>
        <source>Histogramm Abgleich</source>
        <translation>Histogram equalisation</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHistogramEqualize</source>
        <translation>Pulls the tone curve towards an even spread of the brightness values.</translation>
    </message>
    <message>
        <source>gewichteter Schwarz/Weißpunkt</source>
        <translation>Weighted black/white point</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelWeighedBW</source>
        <translation>Sets the black and white points from measurements over several picture sizes.</translation>
    </message>
    <message>
        <source>Spreizung</source>
        <translation>Spread</translation>
    </message>
    <message>
        <source>tooltip Slider Spreizung</source>
        <translation>How much of the darkest and brightest values is clipped.</translation>
    </message>
    <message>
        <source>Polfilter</source>
        <translation>Polarising filter</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelPolfilter</source>
        <translation>The look of a polarising filter: clearer details, calmer highlights, deeper colours.</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>tooltip Slider Details</source>
        <translation>Strength of the local contrast.</translation>
    </message>
    <message>
        <source>Negativ</source>
        <translation>Negative</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelNegative</source>
        <translation>Inverts the picture.</translation>
    </message>
    <message>
        <source>Sepia Tönung</source>
        <translation>Sepia toning</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSepia</source>
        <translation>Tones the picture in one colour, faded in by the curve over the brightness.</translation>
    </message>
    <message>
        <source>Farbkanal Gamma</source>
        <translation>Channel gamma</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelGammaColor</source>
        <translation>Applies a gamma of its own to each colour channel.</translation>
    </message>
    <message>
        <source>Gamma Rotanteil</source>
        <translation>Red gamma</translation>
    </message>
    <message>
        <source>tooltip Slider Gamma Rotanteil</source>
        <translation>Gamma of the red channel.</translation>
    </message>
    <message>
        <source>Gamma Grünanteil</source>
        <translation>Green gamma</translation>
    </message>
    <message>
        <source>tooltip Slider Gamma Grünanteil</source>
        <translation>Gamma of the green channel.</translation>
    </message>
    <message>
        <source>Gamma Blauanteil</source>
        <translation>Blue gamma</translation>
    </message>
    <message>
        <source>tooltip Slider Gamma Blauanteil</source>
        <translation>Gamma of the blue channel.</translation>
    </message>
    <message>
        <source>Farbbalance</source>
        <translation>Colour balance</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorBalance</source>
        <translation>Shifts the balance between cyan and red, magenta and green, yellow and blue.</translation>
    </message>
    <message>
        <source>Cyan-Rot</source>
        <translation>Cyan-red</translation>
    </message>
    <message>
        <source>tooltip Slider Cyan-Rot</source>
        <translation>Balance between cyan and red.</translation>
    </message>
    <message>
        <source>Magenta-Grün</source>
        <translation>Magenta-green</translation>
    </message>
    <message>
        <source>tooltip Slider Magenta-Grün</source>
        <translation>Balance between magenta and green.</translation>
    </message>
    <message>
        <source>Gelb-Blau</source>
        <translation>Yellow-blue</translation>
    </message>
    <message>
        <source>tooltip Slider Gelb-Blau</source>
        <translation>Balance between yellow and blue.</translation>
    </message>
    <message>
        <source>Jahreszeit</source>
        <translation>Season</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelYeartime</source>
        <translation>Gives the picture the colours of a time of the year.</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>tooltip Slider Tag</source>
        <translation>The day of the year whose look is given.</translation>
    </message>
    <message>
        <source>Januar</source>
        <translation>January</translation>
    </message>
    <message>
        <source>Dezember</source>
        <translation>December</translation>
    </message>
    <message>
        <source>Pop-Art</source>
        <translation>Pop art</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelPopart</source>
        <translation>Repeats the picture in tiles, each in colours of its own.</translation>
    </message>
    <message>
        <source>Anzahl</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>tooltip Slider Anzahl</source>
        <translation>Number of tiles per row and column.</translation>
    </message>
    <message>
        <source>Farbabstand</source>
        <translation>Colour distance</translation>
    </message>
    <message>
        <source>tooltip Slider Farbabstand</source>
        <translation>How far apart the colours are turned.</translation>
    </message>
    <message>
        <source>Psychedelic</source>
        <translation>Psychedelic</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelPsycho</source>
        <translation>Turns the colours by the brightness of each pixel.</translation>
    </message>
    <message>
        <source>Palettenmosaik</source>
        <translation>Palette mosaic</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelC64</source>
        <translation>Turns the picture into wide blocks in the colours of a fixed sixteen-colour palette.</translation>
    </message>
    <message>
        <source>Raster</source>
        <translation>Grid</translation>
    </message>
    <message>
        <source>tooltip Slider Raster</source>
        <translation>Height of the blocks.</translation>
    </message>
    <message>
        <source>fein</source>
        <translation>fine</translation>
    </message>
    <message>
        <source>grob</source>
        <translation>coarse</translation>
    </message>
    <message>
        <source>Rahmen</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelBorder</source>
        <translation>Draws a frame of one colour around the picture, with square to rounded corners.</translation>
    </message>
    <message>
        <source>Rundung</source>
        <translation>Rounding</translation>
    </message>
    <message>
        <source>tooltip Slider Rundung</source>
        <translation>Shape of the frame's inner corners.</translation>
    </message>
    <message>
        <source>eckig</source>
        <translation>square</translation>
    </message>
    <message>
        <source>rund</source>
        <translation>round</translation>
    </message>
    <message>
        <source>Randfarbe</source>
        <translation>Frame colour</translation>
    </message>
    <message>
        <source>tooltip Color Randfarbe</source>
        <translation>Colour of the frame.</translation>
    </message>
    <message>
        <source>Lichttuner</source>
        <translation>Light Tuner</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelLightTuner</source>
        <translation>Relights the picture: its brightness is read as a relief lit from the chosen light source.</translation>
    </message>
    <message>
        <source>Lichtschärfe</source>
        <translation>Light hardness</translation>
    </message>
    <message>
        <source>tooltip Slider Lichtschärfe</source>
        <translation>How sharply the light separates surfaces facing it from those turned away</translation>
    </message>
    <message>
        <source>tooltip Position Lichtquelle</source>
        <translation>Direction the light comes from</translation>
    </message>
    <message>
        <source>Wachsbild</source>
        <translation>Wax Painting</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelWaxPaint</source>
        <translation>Shapes the picture into a wax-like relief lit from the chosen light source.</translation>
    </message>
    <message>
        <source>Folie</source>
        <translation>Plastic Foil</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelPlastics</source>
        <translation>Lays a glossy plastic foil over the picture whose folds follow its brightness.</translation>
    </message>
    <message>
        <source>tooltip Slider Details Folie</source>
        <translation>Size of the folds: small values follow fine detail</translation>
    </message>
    <message>
        <source>Transparenz</source>
        <translation>Transparency</translation>
    </message>
    <message>
        <source>tooltip Slider Transparenz</source>
        <translation>How much of the picture shows through the foil</translation>
    </message>
    <message>
        <source>Weiches Relief</source>
        <translation>Soft Relief</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSoftRelief</source>
        <translation>Forms a soft relief from the smoothed picture and tones it towards a colour.</translation>
    </message>
    <message>
        <source>Farbtonung</source>
        <translation>Toning</translation>
    </message>
    <message>
        <source>tooltip Slider Farbtonung</source>
        <translation>How far the relief is toned towards the chosen colour</translation>
    </message>
    <message>
        <source>Lichtquelle</source>
        <translation>Light source</translation>
    </message>
    <message>
        <source>Foto-Reflektor</source>
        <translation>Photo Reflector</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelAddReflector</source>
        <translation>Adds the light of a coloured photo reflector; bright areas receive more of it.</translation>
    </message>
    <message>
        <source>Glasscheibe</source>
        <translation>Glass pane</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelGlasStruct</source>
        <translation>Shows the picture as if seen through a pane of structured glass.</translation>
    </message>
    <message>
        <source>Struktur (Stoffe)</source>
        <translation>Texture (fabric)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureCloth</source>
        <translation>Lays a fabric texture over the picture as a relief.</translation>
    </message>
    <message>
        <source>Struktur (Risse)</source>
        <translation>Texture (cracks)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureCrack</source>
        <translation>Lays a pattern of cracks over the picture as a relief.</translation>
    </message>
    <message>
        <source>Struktur (Papier)</source>
        <translation>Texture (paper)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructurePaper</source>
        <translation>Prints the picture on structured paper of the chosen colour.</translation>
    </message>
    <message>
        <source>Struktur (Metalle)</source>
        <translation>Texture (metal)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureMetal</source>
        <translation>Embosses the picture into a metal sheet lit from the light source.</translation>
    </message>
    <message>
        <source>Struktur (Puzzle)</source>
        <translation>Texture (jigsaw)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructurePuzzle</source>
        <translation>Cuts the picture into jigsaw pieces lit from the light source.</translation>
    </message>
    <message>
        <source>Struktur (Stein)</source>
        <translation>Texture (stone)</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureStone</source>
        <translation>Lays a turned stone texture over the picture as a relief.</translation>
    </message>
    <message>
        <source>Staub</source>
        <translation>Dust</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureDust</source>
        <translation>Scatters dust specks over the picture that darken or lighten it.</translation>
    </message>
    <message>
        <source>Würfel</source>
        <translation>Cubes</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelCubify</source>
        <translation>Turns the picture into a mosaic of shaded cubes.</translation>
    </message>
    <message>
        <source>idx1</source>
        <translation>first</translation>
    </message>
    <message>
        <source>idx7</source>
        <translation>last</translation>
    </message>
    <message>
        <source>Feinheit</source>
        <translation>Fineness</translation>
    </message>
    <message>
        <source>tooltip Slider Feinheit</source>
        <translation>How often the texture repeats across the picture</translation>
    </message>
    <message>
        <source>Prägung</source>
        <translation>Embossing</translation>
    </message>
    <message>
        <source>tooltip Slider Prägung</source>
        <translation>How deeply the texture is embossed into the picture</translation>
    </message>
    <message>
        <source>Brechung</source>
        <translation>Refraction</translation>
    </message>
    <message>
        <source>tooltip Slider Brechung</source>
        <translation>How strongly the glass bends the light</translation>
    </message>
    <message>
        <source>aufhellen</source>
        <translation>lighten</translation>
    </message>
    <message>
        <source>abdunkeln</source>
        <translation>darken</translation>
    </message>
    <message>
        <source>Zufall</source>
        <translation>Chance</translation>
    </message>
    <message>
        <source>tooltip Slider Zufall</source>
        <translation>Chooses another random pattern</translation>
    </message>
    <message>
        <source>Rand</source>
        <translation>Border</translation>
    </message>
    <message>
        <source>tooltip Slider Rand</source>
        <translation>Gap between the cubes</translation>
    </message>
    <message>
        <source>Comic-Stil</source>
        <translation>Comic Style</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelComicPaint</source>
        <translation>Draws the picture as a comic: dark outlines where the brightness changes, flat solarised colours elsewhere.</translation>
    </message>
    <message>
        <source>Linienstärke</source>
        <translation>Line width</translation>
    </message>
    <message>
        <source>tooltip Slider Linienstärke</source>
        <translation>How small a change of brightness already draws a line</translation>
    </message>
    <message>
        <source>dünn</source>
        <translation>thin</translation>
    </message>
    <message>
        <source>dick</source>
        <translation>thick</translation>
    </message>
    <message>
        <source>Solarisierung</source>
        <translation>Solarisation</translation>
    </message>
    <message>
        <source>tooltip Slider Solarisierung</source>
        <translation>How often the colours turn over from bright to dark</translation>
    </message>
    <message>
        <source>Bleistiftzeichnung</source>
        <translation>Pencil Drawing</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelPencilPaint</source>
        <translation>Draws a pencil sketch: dark strokes where the brightness changes, white elsewhere, laid over the picture by the curve.</translation>
    </message>
    <message>
        <source>Linienhärte</source>
        <translation>Line hardness</translation>
    </message>
    <message>
        <source>tooltip Slider Linienhärte</source>
        <translation>How dark and hard the strokes are drawn</translation>
    </message>
    <message>
        <source>hart</source>
        <translation>hard</translation>
    </message>
    <message>
        <source>Pinselzeichnung</source>
        <translation>Brush Painting</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelPainting</source>
        <translation>Paints the picture in patches of similar colour, each in its mean colour, like broad brush strokes.</translation>
    </message>
    <message>
        <source>Pinsel</source>
        <translation>Brush</translation>
    </message>
    <message>
        <source>tooltip Slider Pinsel</source>
        <translation>How far a brush stroke reaches</translation>
    </message>
    <message>
        <source>Barock Gemälde</source>
        <translation>Baroque Painting</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelOelbild</source>
        <translation>Paints the picture in patches of similar brightness and lays a lit wax relief over it.</translation>
    </message>
    <message>
        <source>Relief</source>
        <translation>Relief</translation>
    </message>
    <message>
        <source>tooltip Slider Relief</source>
        <translation>Size of the wax relief's structures</translation>
    </message>
    <message>
        <source>flach</source>
        <translation>flat</translation>
    </message>
    <message>
        <source>tief</source>
        <translation>deep</translation>
    </message>
    <message>
        <source>Bubble-Tea</source>
        <translation>Bubble Tea</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelBubble</source>
        <translation>Turns the picture into a grid of lit bubbles; brighter cells give larger bubbles.</translation>
    </message>
    <message>
        <source>automatischer lokaler Weißabgleich</source>
        <translation>Automatic local white balance</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelLocalWhitebalance</source>
        <translation>Removes local colour casts by pushing every pixel away from the colour of its surroundings.</translation>
    </message>
    <message>
        <source>chromatische Aberrationen korrigieren</source>
        <translation>Correct chromatic aberrations</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelChromaticAberration</source>
        <translation>Pulls coloured fringes at edges towards the grey of their pixels.</translation>
    </message>
    <message>
        <source>Struktur Tönung</source>
        <translation>Texture toning</translation>
    </message>
    <message>
        <source>Struktur Licht</source>
        <translation>Texture light</translation>
    </message>
    <message>
        <source>Doppelbelichtung</source>
        <translation>Double exposure</translation>
    </message>
    <message>
        <source>Filmrahmen</source>
        <translation>Film frame</translation>
    </message>
    <message>
        <source>Projektion</source>
        <translation>Projection</translation>
    </message>
    <message>
        <source>tooltip Slider Perspektive</source>
        <translation>How deep the projection reaches into the picture</translation>
    </message>
    <message>
        <source>Perspektive</source>
        <translation>Perspective</translation>
    </message>
    <message>
        <source>tooltip Slider Spiegelung</source>
        <translation>Mirrors the projected picture</translation>
    </message>
    <message>
        <source>Spiegelung</source>
        <translation>Mirroring</translation>
    </message>
    <message>
        <source>aus</source>
        <translation>off</translation>
    </message>
    <message>
        <source>an</source>
        <translation>on</translation>
    </message>
    <message>
        <source>Struktur Vignette</source>
        <translation>Texture vignette</translation>
    </message>
    <message>
        <source>tooltip Slider Vignette</source>
        <translation>Lightens or darkens the edges</translation>
    </message>
    <message>
        <source>Vignette</source>
        <translation>Vignette</translation>
    </message>
    <message>
        <source>Linsenreflexion</source>
        <translation>Lens flare</translation>
    </message>
    <message>
        <source>Regenbogen</source>
        <translation>Rainbow</translation>
    </message>
    <message>
        <source>tooltip Slider Bogen links</source>
        <translation>Where the arc begins on the left</translation>
    </message>
    <message>
        <source>Bogen links</source>
        <translation>Arc left</translation>
    </message>
    <message>
        <source>tooltip Slider Bogen rechts</source>
        <translation>Where the arc ends on the right</translation>
    </message>
    <message>
        <source>Bogen rechts</source>
        <translation>Arc right</translation>
    </message>
    <message>
        <source>Polarlicht</source>
        <translation>Aurora</translation>
    </message>
    <message>
        <source>tooltip Slider Höhe</source>
        <translation>Height of the curtain of light</translation>
    </message>
    <message>
        <source>Höhe</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>tooltip Slider Fluktuation</source>
        <translation>How strongly the curtain of light sways</translation>
    </message>
    <message>
        <source>Fluktuation</source>
        <translation>Fluctuation</translation>
    </message>
    <message>
        <source>tooltip Slider Variante</source>
        <translation>Chooses another shape of the curtain of light</translation>
    </message>
    <message>
        <source>Variante</source>
        <translation>Variant</translation>
    </message>
    <message>
        <source>Sternenhimmel</source>
        <translation>Starry sky</translation>
    </message>
    <message>
        <source>tooltip Slider Himmelschärfe</source>
        <translation>How sharply the stars are set apart from the sky</translation>
    </message>
    <message>
        <source>Himmelschärfe</source>
        <translation>Sky sharpness</translation>
    </message>
    <message>
        <source>tooltip Position Horizont</source>
        <translation>Height of the horizon: no stars appear below it</translation>
    </message>
    <message>
        <source>Horizont</source>
        <translation>Horizon</translation>
    </message>
    <message>
        <source>Mond</source>
        <translation>Moon</translation>
    </message>
    <message>
        <source>tooltip Slider Phase</source>
        <translation>How much of the moon is lit</translation>
    </message>
    <message>
        <source>Phase</source>
        <translation>Phase</translation>
    </message>
    <message>
        <source>Neumond</source>
        <translation>New moon</translation>
    </message>
    <message>
        <source>Vollmond</source>
        <translation>Full moon</translation>
    </message>
    <message>
        <source>Regen</source>
        <translation>Rain</translation>
    </message>
    <message>
        <source>tooltip Slider Richtung</source>
        <translation>Direction in which the rain falls</translation>
    </message>
    <message>
        <source>Schnee</source>
        <translation>Snow</translation>
    </message>
    <message>
        <source>Luftblasen</source>
        <translation>Air bubbles</translation>
    </message>
    <message>
        <source>tooltip Slider Emitter</source>
        <translation>How far the bubbles spread from their starting point</translation>
    </message>
    <message>
        <source>Emitter</source>
        <translation>Emitter</translation>
    </message>
    <message>
        <source>eng</source>
        <translation>narrow</translation>
    </message>
    <message>
        <source>weit</source>
        <translation>wide</translation>
    </message>
    <message>
        <source>Seifenblasen</source>
        <translation>Soap bubbles</translation>
    </message>
    <message>
        <source>Horizontal spiegeln</source>
        <translation>Mirror horizontally</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelXFlip</source>
        <translation>Mirrors the picture from left to right.</translation>
    </message>
    <message>
        <source>Vertikal spiegeln</source>
        <translation>Flip vertically</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelYFlip</source>
        <translation>Turns the picture upside down: the top row becomes the bottom row.</translation>
    </message>
    <message>
        <source>Graustufen</source>
        <translation>Greyscale</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelGreyscale</source>
        <translation>Turns the picture grey, weighting six colour ranges.</translation>
    </message>
    <message>
        <source>tooltip Slider Graustufen Rotanteil</source>
        <translation>How bright red areas become in the grey picture</translation>
    </message>
    <message>
        <source>tooltip Slider Graustufen Gelbanteil</source>
        <translation>How bright yellow areas become in the grey picture</translation>
    </message>
    <message>
        <source>Gelbanteil</source>
        <translation>Yellow share</translation>
    </message>
    <message>
        <source>tooltip Slider Graustufen Grünanteil</source>
        <translation>How bright green areas become in the grey picture</translation>
    </message>
    <message>
        <source>tooltip Slider Graustufen Cyananteil</source>
        <translation>How bright cyan areas become in the grey picture</translation>
    </message>
    <message>
        <source>Cyananteil</source>
        <translation>Cyan share</translation>
    </message>
    <message>
        <source>tooltip Slider Graustufen Blauanteil</source>
        <translation>How bright blue areas become in the grey picture</translation>
    </message>
    <message>
        <source>tooltip Slider Graustufen Violettanteil</source>
        <translation>How bright violet areas become in the grey picture</translation>
    </message>
    <message>
        <source>Violettanteil</source>
        <translation>Violet share</translation>
    </message>
    <message>
        <source>Farbintensität</source>
        <translation>Colour intensity</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorIntensity</source>
        <translation>Makes the colours more vivid or paler.</translation>
    </message>
    <message>
        <source>Farbmischung</source>
        <translation>Colour mix</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorMix</source>
        <translation>Mixes a hue into the picture's colours and keeps the brightness.</translation>
    </message>
    <message>
        <source>Farbtemperatur</source>
        <translation>Colour temperature</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelColorTemperature</source>
        <translation>Shifts the colours towards warmer or colder light.</translation>
    </message>
    <message>
        <source>tooltip Slider Farbtemperatur</source>
        <translation>Colour temperature of the light in kelvin</translation>
    </message>
    <message>
        <source>Tageszeit</source>
        <translation>Time of day</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelDaytime</source>
        <translation>Gives the picture the light and colour of a time of day.</translation>
    </message>
    <message>
        <source>Uhrzeit</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>tooltip Slider Uhrzeit</source>
        <translation>Hour whose light the picture takes</translation>
    </message>
    <message>
        <source>früh</source>
        <translation>early</translation>
    </message>
    <message>
        <source>spät</source>
        <translation>late</translation>
    </message>
    <message>
        <source>Rote Augen entfernen</source>
        <translation>Red-eye removal</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelRedEyes</source>
        <translation>Takes the red out of strongly red spots such as eyes lit by a flash.</translation>
    </message>
    <message>
        <source>tooltip Slider Rote Augen Korrektur</source>
        <translation>From how much red a spot is corrected</translation>
    </message>
    <message>
        <source>Superquadrik</source>
        <translation>Superquadric</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSuperquadric</source>
        <translation>Bends the picture along a superquadric.</translation>
    </message>
    <message>
        <source>Unterwasser</source>
        <translation>Underwater</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelUnderWater</source>
        <translation>Colours the picture as if under water: red goes first, more so towards the bottom.</translation>
    </message>
    <message>
        <source>Wassertiefe</source>
        <translation>Water depth</translation>
    </message>
    <message>
        <source>tooltip Slider Wassertiefe</source>
        <translation>How deep under water the picture lies</translation>
    </message>
    <message>
        <source>Mandelbrot</source>
        <translation>Mandelbrot</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelMandelbrot</source>
        <translation>Draws a picture of the Mandelbrot set over the picture.</translation>
    </message>
    <message>
        <source>tooltip Slider Mandelbrot Iterationen</source>
        <translation>Largest number of steps per pixel</translation>
    </message>
    <message>
        <source>tooltip Slider Mandelbrot Zoom</source>
        <translation>Magnification of the view</translation>
    </message>
    <message>
        <source>FarbOffset</source>
        <translation>Colour offset</translation>
    </message>
    <message>
        <source>tooltip Slider FarbOffset</source>
        <translation>Shifts the colours along the steps</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelAirBubbles</source>
        <translation>Lets air bubbles rise across the picture.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelLensFlare</source>
        <translation>Lays the reflections of a shot against the light over the picture.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelMoon</source>
        <translation>Places a moon in the picture.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelPolarLight</source>
        <translation>Lays polar lights over the picture&apos;s sky.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelRain</source>
        <translation>Lets rain fall across the picture.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelRegenbogen</source>
        <translation>Spans a rainbow across the picture.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSnow</source>
        <translation>Lets snowflakes fall across the picture.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelSoapBubbles</source>
        <translation>Lets shimmering soap bubbles float across the picture.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStars</source>
        <translation>Lays a starry sky over the picture.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureDouble</source>
        <translation>Exposes the picture a second time with a texture.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureFilmframe</source>
        <translation>Frames the picture with a strip of film.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureLight</source>
        <translation>Lays a texture of light over the picture.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureProjection</source>
        <translation>Projects a texture onto the picture.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureTone</source>
        <translation>Tones the picture with a texture.</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelStructureVignette</source>
        <translation>Darkens the picture&apos;s edges with a texture.</translation>
    </message>
</context>
<context>
    <name>HDROperatorDockWidget</name>
    <message>
        <source>HDR Preset Durchschintt</source>
        <translation>Average</translation>
    </message>
    <message>
        <source>HDR Preset Entropie scharf</source>
        <translation>Entropy sharp</translation>
    </message>
    <message>
        <source>HDR Preset Entropie normal</source>
        <translation>Entropy normal</translation>
    </message>
    <message>
        <source>HDR Preset Entropie weich</source>
        <translation>Entropy soft</translation>
    </message>
    <message>
        <source>HDR Preset Entropie sehr weich</source>
        <translation>Entropy very soft</translation>
    </message>
    <message>
        <source>HDR Preset LumDist scharf</source>
        <translation>Luminance distance sharp</translation>
    </message>
    <message>
        <source>HDR Preset LumDist normal</source>
        <translation>Luminance distance normal</translation>
    </message>
    <message>
        <source>HDR Preset LumDist weich</source>
        <translation>Luminance distance soft</translation>
    </message>
    <message>
        <source>HDR Preset LumDist sehr weich</source>
        <translation>Luminance distance very soft</translation>
    </message>
    <message>
        <source>HDR Preset Farbmix scharf</source>
        <translation>Colour mix sharp</translation>
    </message>
    <message>
        <source>HDR Preset Farbmix weich</source>
        <translation>Colour mix soft</translation>
    </message>
    <message>
        <source>HDR Preset Farbmix sehr weich</source>
        <translation>Colour mix very soft</translation>
    </message>
    <message>
        <source>HDR Preset LumEntr scharf</source>
        <translation>Luminance entropy sharp</translation>
    </message>
    <message>
        <source>HDR Preset LumEntr weich</source>
        <translation>Luminance entropy soft</translation>
    </message>
    <message>
        <source>HDR Preset LumEntr sehr weich</source>
        <translation>Luminance entropy very soft</translation>
    </message>
    <message>
        <source>HDR Preset LumRGB scharf</source>
        <translation>Luminance RGB sharp</translation>
    </message>
    <message>
        <source>HDR Preset LumRGB weich</source>
        <translation>Luminance RGB soft</translation>
    </message>
    <message>
        <source>HDR Preset LumRGB sehr weich</source>
        <translation>Luminance RGB very soft</translation>
    </message>
    <message>
        <source>HDR Preset linLum scharf</source>
        <translation>Linear luminance sharp</translation>
    </message>
    <message>
        <source>HDR Preset linLum weich</source>
        <translation>Linear luminance soft</translation>
    </message>
    <message>
        <source>HDR Preset linLum sehr weich</source>
        <translation>Linear luminance very soft</translation>
    </message>
    <message>
        <source>HDR Preset logLum scharf</source>
        <translation>Logarithmic luminance sharp</translation>
    </message>
    <message>
        <source>HDR Preset logLum weich</source>
        <translation>Logarithmic luminance soft</translation>
    </message>
    <message>
        <source>HDR Preset logLum sehr weich</source>
        <translation>Logarithmic luminance very soft</translation>
    </message>
    <message>
        <source>HDR Preset quadLum scharf</source>
        <translation>Quadratic luminance sharp</translation>
    </message>
    <message>
        <source>HDR Preset quadLum weich</source>
        <translation>Quadratic luminance soft</translation>
    </message>
    <message>
        <source>HDR Preset quadLum sehr weich</source>
        <translation>Quadratic luminance very soft</translation>
    </message>
    <message>
        <source>HDR Preset Sat scharf</source>
        <translation>Saturation sharp</translation>
    </message>
    <message>
        <source>HDR Preset Sat weich</source>
        <translation>Saturation soft</translation>
    </message>
    <message>
        <source>HDR Preset Sat sehr weich</source>
        <translation>Saturation very soft</translation>
    </message>
    <message>
        <source>HDR Preset absDist scharf</source>
        <translation>Absolute distance sharp</translation>
    </message>
    <message>
        <source>HDR Preset absDist normal</source>
        <translation>Absolute distance normal</translation>
    </message>
    <message>
        <source>HDR Preset absDist weich</source>
        <translation>Absolute distance soft</translation>
    </message>
    <message>
        <source>HDR Preset absDist sehr weich</source>
        <translation>Absolute distance very soft</translation>
    </message>
    <message>
        <source>HDR Preset Detail scharf</source>
        <translation>Detail sharp</translation>
    </message>
    <message>
        <source>HDR Preset Detail weich</source>
        <translation>Detail soft</translation>
    </message>
    <message>
        <source>HDR Preset Detail sehr weich</source>
        <translation>Detail very soft</translation>
    </message>
    <message>
        <source>HDR Preset rgbDetail scharf</source>
        <translation>RGB detail sharp</translation>
    </message>
    <message>
        <source>HDR Preset rgbDetail weich</source>
        <translation>RGB detail soft</translation>
    </message>
    <message>
        <source>HDR Preset rgbDetail sehr weich</source>
        <translation>RGB detail very soft</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackMSE scharf</source>
        <translation>Focus MSE sharp</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackMSE weich</source>
        <translation>Focus MSE soft</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackMSE sehr weich</source>
        <translation>Focus MSE very soft</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackMCE scharf</source>
        <translation>Focus MCE sharp</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackMCE weich</source>
        <translation>Focus MCE soft</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackMCE sehr weich</source>
        <translation>Focus MCE very soft</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackPMSE scharf</source>
        <translation>Focus pyramid MSE sharp</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackPMSE weich</source>
        <translation>Focus pyramid MSE soft</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackPMSE sehr weich</source>
        <translation>Focus pyramid MSE very soft</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackPMCE scharf</source>
        <translation>Focus pyramid MCE sharp</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackPMCE weich</source>
        <translation>Focus pyramid MCE soft</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackPMCE sehr weich</source>
        <translation>Focus pyramid MCE very soft</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackLin scharf</source>
        <translation>Focus linear sharp</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackLin weich</source>
        <translation>Focus linear soft</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackLin sehr weich</source>
        <translation>Focus linear very soft</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackLum scharf</source>
        <translation>Focus luminance sharp</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackLum weich</source>
        <translation>Focus luminance soft</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackLum sehr weich</source>
        <translation>Focus luminance very soft</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackRGB scharf</source>
        <translation>Focus RGB sharp</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackRGB weich</source>
        <translation>Focus RGB soft</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackRGB sehr weich</source>
        <translation>Focus RGB very soft</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackVar scharf</source>
        <translation>Focus variance sharp</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackVar weich</source>
        <translation>Focus variance soft</translation>
    </message>
    <message>
        <source>HDR Preset FocusStackVar sehr weich</source>
        <translation>Focus variance very soft</translation>
    </message>
    <message>
        <source>HDR Presets</source>
        <translation>HDR presets</translation>
    </message>
    <message>
        <source>tooltip HDRPreset Groupbox</source>
        <translation>Chooses the HDR merge method and its settings in one step.</translation>
    </message>
    <message>
        <source>tooltip HDRSmoothing Groupbox</source>
        <translation>How soft the transitions between the exposures are.</translation>
    </message>
    <message>
        <source>Glättung</source>
        <translation>smoothing</translation>
    </message>
    <message>
        <source>individuell</source>
        <translation>custom</translation>
    </message>
    <message>
        <source>scharf</source>
        <translation>sharp</translation>
    </message>
    <message>
        <source>normal</source>
        <translation>normal</translation>
    </message>
    <message>
        <source>weich</source>
        <translation>soft</translation>
    </message>
    <message>
        <source>sehr weich</source>
        <translation>very soft</translation>
    </message>

    <message>
        <source>HDROperatorDockWidget orvane</source>
        <translation>Here you choose the method that merges the exposure series into one HDR picture. The HDR presets set the method and its sliders in one step.</translation>
    </message>
    <message>
        <source>HDR-Dynamik</source>
        <translation>HDR dynamics</translation>
    </message>
    <message>
        <source>Kompression</source>
        <translation>Compression</translation>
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
        <translation>Compression of the dynamic range during the merge: low values give more contrast, high values a more compressed range.</translation>
    </message>
    <message>
        <source>Hochkontrast</source>
        <translation>High contrast</translation>
    </message>
    <message>
        <source>Tooltip Sigmoid Hochkontrast Button</source>
        <translation>Sets the compression for high contrast, fitted to the brightness of the result.</translation>
    </message>
    <message>
        <source>Optimal</source>
        <translation>Optimal</translation>
    </message>
    <message>
        <source>Tooltip Sigmoid Optimal Button</source>
        <translation>Sets a balanced compression, fitted to the brightness of the result.</translation>
    </message>
    <message>
        <source>Komprimiert</source>
        <translation>Compressed</translation>
    </message>
    <message>
        <source>Tooltip Sigmoid Komprimiert Button</source>
        <translation>Sets a strongly compressed range, fitted to the brightness of the result.</translation>
    </message>
    <message>
        <source>tooltip HDR Dynamik Label Tooltip</source>
        <translation>The contrast curve of the chosen compression.</translation>
    </message>
    <message>
        <source>tooltip HDR Dynamik anzeige</source>
        <translation>The dynamic range of the current exposure series.</translation>
    </message>
    <message>
        <source>Dynamik:</source>
        <translation>Range:</translation>
    </message>
    <message>
        <source>Dynamik: nur im Vollbild-Modus</source>
        <translation>Range: full-size mode only</translation>
    </message>
    <message>
        <source>Tiefenkarte</source>
        <translation>Depth map</translation>
    </message>
    <message>
        <source>Tiefenkarte invertieren</source>
        <translation>Invert depth map</translation>
    </message>
    <message>
        <source>tooltip Tiefenkarte invertieren checkbox</source>
        <translation>Swaps near and far in the depth map.</translation>
    </message>
    <message>
        <source>Depthmap Glättung</source>
        <translation>Smoothing</translation>
    </message>
    <message>
        <source>Tooltip Depthmap Smooth Slider</source>
        <translation>How strongly the depth map is smoothed.</translation>
    </message>
    <message>
        <source>Tiefenkarte speichern</source>
        <translation>Save depth map</translation>
    </message>
    <message>
        <source>tooltip Tiefenkarte speichern button</source>
        <translation>Saves the depth map of the exposure series as a greyscale picture.</translation>
    </message>
</context>
<context>
    <name>HDROperators.xml</name>
    <message>
        <source>Durchschnitt</source>
        <translation>Average</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHDRaverage</source>
        <translation>Weighs every exposure alike.</translation>
    </message>
    <message>
        <source>Entropie</source>
        <translation>Entropy</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelFastHDRentropy</source>
        <translation>Weighs each pixel by the information content of its surroundings.</translation>
    </message>
    <message>
        <source>Luminanz Distanz</source>
        <translation>Luminance distance</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelFastHDRdistance</source>
        <translation>Weighs by how far the brightness lies from the middle of the tonal range.</translation>
    </message>
    <message>
        <source>Farbmix</source>
        <translation>Colour mix</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelFastHDRrgrbgb</source>
        <translation>Weighs by the differences between the colour channels.</translation>
    </message>
    <message>
        <source>Luminanz Entropie</source>
        <translation>Luminance entropy</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHDRlumentropy</source>
        <translation>Weighs by the brightness entropy of the surroundings.</translation>
    </message>
    <message>
        <source>Luminanz RGB</source>
        <translation>Luminance RGB</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHDRlumrgb</source>
        <translation>Weighs by the brightness and colour channels of the surroundings.</translation>
    </message>
    <message>
        <source>lineare Luminanz</source>
        <translation>linear luminance</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHDRlinear</source>
        <translation>Weighs linearly by the brightness of the surroundings.</translation>
    </message>
    <message>
        <source>logarithmische Luminanz</source>
        <translation>logarithmic luminance</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHDRloglinear</source>
        <translation>Weighs logarithmically by the brightness of the surroundings.</translation>
    </message>
    <message>
        <source>quadrische Luminanz</source>
        <translation>quadratic luminance</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHDRquadriclinear</source>
        <translation>Weighs quadratically by the brightness of the surroundings.</translation>
    </message>
    <message>
        <source>Farbsättigung</source>
        <translation>Colour saturation</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelHDRsatlig</source>
        <translation>Weighs by the colour saturation of the surroundings.</translation>
    </message>
    <message>
        <source>absolute Distanz</source>
        <translation>absolute distance</translation>
    </message>
    <message>
        <source>tooltip MP_calcPixelFastHDRabsdist</source>
        <translation>Weighs by the absolute brightness distance.</translation>
    </message>
    <message>
        <source>Focus Stacking MSE</source>
        <translation>Focus stacking MSE</translation>
    </message>
    <message>
        <source>Focus Stacking MCE</source>
        <translation>Focus stacking MCE</translation>
    </message>
    <message>
        <source>Focus Stacking Pyramid MSE</source>
        <translation>Focus stacking pyramid MSE</translation>
    </message>
    <message>
        <source>Focus Stacking Pyramid MCE</source>
        <translation>Focus stacking pyramid MCE</translation>
    </message>
    <message>
        <source>Focus Stacking Lin</source>
        <translation>Focus stacking linear</translation>
    </message>
    <message>
        <source>Focus Stacking Lum</source>
        <translation>Focus stacking luminance</translation>
    </message>
    <message>
        <source>Focus Stacking RGB</source>
        <translation>Focus stacking RGB</translation>
    </message>
    <message>
        <source>Focus Stacking Varianz</source>
        <translation>Focus stacking variance</translation>
    </message>
    <message>
        <source>Radius</source>
        <translation>Radius</translation>
    </message>
    <message>
        <source>tooltip Radius</source>
        <translation>Size of the surroundings that are weighed.</translation>
    </message>
    <message>
        <source>Halo-Anpassung</source>
        <translation>Halo adjustment</translation>
    </message>
    <message>
        <source>tooltip Halo-Anpassung</source>
        <translation>Damps bright and dark fringes along edges.</translation>
    </message>
    <message>
        <source>Entrauschung</source>
        <translation>Noise reduction</translation>
    </message>
    <message>
        <source>tooltip Entrauschung</source>
        <translation>Reduces the noise in dark parts of the picture.</translation>
    </message>
    <message>
        <source>Nacht-Tag</source>
        <translation>Night-day</translation>
    </message>
    <message>
        <source>tooltip Nacht-Tag</source>
        <translation>Shifts the weights towards darker or brighter exposures.</translation>
    </message>
    <message>
        <source>Glättung</source>
        <translation>Smoothing</translation>
    </message>
    <message>
        <source>tooltip Glättung</source>
        <translation>Smooths the transitions between the exposures.</translation>
    </message>
    <message>
        <source>Focus Glättung</source>
        <translation>Focus smoothing</translation>
    </message>
    <message>
        <source>tooltip Focus Glättung</source>
        <translation>Smooths the transitions between the planes of focus.</translation>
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
        <translation>About Orvane Kestova</translation>
    </message>
    <message>
        <source>ORVANE About copyright text &amp; links</source>
        <translation>© Orvane Kestova. All rights reserved. More at &lt;a href=&apos;https://CODE_HOMEPAGEURL&apos;&gt;CODE_HOMEPAGEURL&lt;/a&gt;</translation>
    </message>
    <message>
        <source>About Groupbox Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>About Groupbox Credits</source>
        <translation>Credits</translation>
    </message>
    <message>
        <source>About credits Liste</source>
        <translation>Development, design and translation: the Orvane Kestova team.</translation>
    </message>
    <message>
        <source>About Groupbox License</source>
        <translation>Licences</translation>
    </message>
    <message>
        <source>About License Liste</source>
        <translation>The interface uses Qt 6 (LGPL v3); picture files are read and written with FreeImage (FreeImage Public License).</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>About verlassen</source>
        <translation>Close the window</translation>
    </message>
</context>
<context>
    <name>HDRMainWindow</name>
    <message>
        <source>Alle Dateien</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>Ansicht</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Bearbeiten</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Beenden</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Benchmark</source>
        <translation>Benchmark</translation>
    </message>
    <message>
        <source>Bilddaten-Browser...</source>
        <translation>Picture browser...</translation>
    </message>
    <message>
        <source>Bildfunktionen</source>
        <translation>Picture tools</translation>
    </message>
    <message>
        <source>Bildsequenz Player</source>
        <translation>Picture sequence player</translation>
    </message>
    <message>
        <source>Compare Window</source>
        <translation>Compare window</translation>
    </message>
    <message>
        <source>Datei</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Einstellungen...</source>
        <translation>Settings...</translation>
    </message>
    <message>
        <source>Ergebnisbild drucken...</source>
        <translation>Print result picture...</translation>
    </message>
    <message>
        <source>Ergebnisbild extern öffnen</source>
        <translation>Open result picture in another program</translation>
    </message>
    <message>
        <source>Ergebnisbild speichern...</source>
        <translation>Save result picture...</translation>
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
        <translation>Reset windows</translation>
    </message>
    <message>
        <source>Hilfe</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Histogramm</source>
        <translation>Histogram</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Informationen</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Informationsfenster</source>
        <translation>Information window</translation>
    </message>
    <message>
        <source>Interface ein/ausblenden</source>
        <translation>Show/hide interface</translation>
    </message>
    <message>
        <source>Orvane Kestova Homepage</source>
        <translation>Orvane Kestova homepage</translation>
    </message>
    <message>
        <source>Orvane Kestova updatePage</source>
        <translation>Orvane Kestova updates</translation>
    </message>
    <message>
        <source>Panorama Viewer</source>
        <translation>Panorama viewer</translation>
    </message>
    <message>
        <source>Projekt speichern unter...</source>
        <translation>Save project as...</translation>
    </message>
    <message>
        <source>Projekt öffnen...</source>
        <translation>Open project...</translation>
    </message>
    <message>
        <source>Projekte...</source>
        <translation>Projects...</translation>
    </message>
    <message>
        <source>RAW-Entwicklung orvane...</source>
        <translation>RAW development...</translation>
    </message>
    <message>
        <source>Rahmenfarbe: Ambient</source>
        <translation>Frame colour: ambient</translation>
    </message>
    <message>
        <source>Rahmenfarbe: Graukarte</source>
        <translation>Frame colour: grey card</translation>
    </message>
    <message>
        <source>Stapelverarbeitung...</source>
        <translation>Batch processing...</translation>
    </message>
    <message>
        <source>Startseite</source>
        <translation>Start page</translation>
    </message>
    <message>
        <source>Statistik</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>Timeline</source>
        <translation>Timeline</translation>
    </message>
    <message>
        <source>Timeline Window</source>
        <translation>Timeline window</translation>
    </message>
    <message>
        <source>Tonemapping/Post-Processing</source>
        <translation>Tone mapping/post-processing</translation>
    </message>
    <message>
        <source>Undopunkt holen</source>
        <translation>Restore undo point</translation>
    </message>
    <message>
        <source>Undopunkt setzen</source>
        <translation>Set undo point</translation>
    </message>
    <message>
        <source>Werkzeugleiste</source>
        <translation>Tool bar</translation>
    </message>
    <message>
        <source>Wählen Sie eine Anwendung der &apos;kestova&apos;-Produktfamilie für die Übertragung.</source>
        <translation>Choose a program of the &apos;kestova&apos; family to send the picture to.</translation>
    </message>
    <message>
        <source>orvane kestova Einzelbild laden...</source>
        <translation>Load a single picture...</translation>
    </message>
    <message>
        <source>Über Orvane Kestova...</source>
        <translation>About Orvane Kestova...</translation>
    </message>
    <message>
        <source>Überträgt das aktuelle Bild an die ausgewählte Anwendung der &apos;kestova&apos;-Produktfamilie.</source>
        <translation>Sends the current picture to the chosen program of the &apos;kestova&apos; family.</translation>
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
        <translation>&lt;html&gt;&lt;body style=&apos;font-family:sans-serif&apos;&gt;&lt;p align=&apos;center&apos;&gt;&lt;img src=&apos;images/startup.png&apos;&gt;&lt;/p&gt;&lt;h2 align=&apos;center&apos;&gt;Welcome to Orvane Kestova&lt;/h2&gt;&lt;p align=&apos;center&apos;&gt;Load a single picture or an exposure series, open a project or start batch processing from the tool bar.&lt;/p&gt;&lt;p align=&apos;center&apos;&gt;&lt;a href=&apos;https://CODE_HOMEPAGEURL&apos;&gt;CODE_HOMEPAGEURL&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>HDRStyleSelectWindow</name>
    <message>
        <source>Interface Stil anpassen</source>
        <translation>Customise interface style</translation>
    </message>
    <message>
        <source>Stil anpassen</source>
        <translation>Customise style</translation>
    </message>
    <message>
        <source>Tooltip ColorSelectLabel</source>
        <translation>Click or drag in the colour field to choose the base colour of the free style.</translation>
    </message>
    <message>
        <source>Tooltip ColorLabel</source>
        <translation>The chosen base colour.</translation>
    </message>
    <message>
        <source>helles Design</source>
        <translation>Bright design</translation>
    </message>
    <message>
        <source>rundes Design</source>
        <translation>Rounded design</translation>
    </message>
    <message>
        <source>Tooltip helles Design</source>
        <translation>Brighter colours in the colour field.</translation>
    </message>
    <message>
        <source>Tooltip rundes Design</source>
        <translation>Rounded corners on frames and buttons.</translation>
    </message>
    <message>
        <source>Übernehmen</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Verwerfen</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>tooltip Übernehmen</source>
        <translation>Use the chosen style.</translation>
    </message>
    <message>
        <source>tooltip Verwerfen</source>
        <translation>Leave the style as it is.</translation>
    </message>
</context>
<context>
    <name>HDRMainWindow</name>
    <message>
        <source>HDR Algorithmen</source>
        <translation>HDR algorithms</translation>
    </message>
    <message>
        <source>Expertenmodus</source>
        <translation>Expert mode</translation>
    </message>
</context>
<context>
    <name>FolderHandle</name>
    <message>
        <source>Ist kein gewöhnlicher Ordner.</source>
        <translation>Is not a plain folder.</translation>
    </message>
    <message>
        <source>Ist keine gewöhnliche Datei.</source>
        <translation>Is not a regular file.</translation>
    </message>
    <message>
        <source>Gehört einem anderen Benutzer.</source>
        <translation>Belongs to another user.</translation>
    </message>
    <message>
        <source>Ist größer als erwartet.</source>
        <translation>Is larger than expected.</translation>
    </message>
    <message>
        <source>Der Ordner kann nicht gelesen werden.</source>
        <translation>The folder cannot be read.</translation>
    </message>
</context>
<context>
    <name>PictureFile</name>
    <message>
        <source>Datei existiert nicht</source>
        <translation>File does not exist</translation>
    </message>
    <message>
        <source>Ist keine gewöhnliche Datei</source>
        <translation>Is not a regular file</translation>
    </message>
    <message>
        <source>Die Verknüpfung gehört einem anderen Benutzer</source>
        <translation>The link belongs to another user</translation>
    </message>
    <message>
        <source>Der Ordner der Datei existiert nicht</source>
        <translation>The file's folder does not exist</translation>
    </message>
    <message>
        <source>Der Ordner kann nicht gelesen werden</source>
        <translation>The folder cannot be read</translation>
    </message>
    <message>
        <source>Datei kann nicht gelesen werden</source>
        <translation>File cannot be read</translation>
    </message>
    <message>
        <source>Das Bild hat seinen Decoder zum Absturz gebracht</source>
        <translation>The picture stopped its decoder</translation>
    </message>
    <message>
        <source>Das Lesen des Bildes hat zu lange gedauert</source>
        <translation>Reading the picture took too long</translation>
    </message>
    <message>
        <source>Der Bilddecoder kann nicht gestartet werden</source>
        <translation>The picture decoder cannot be started</translation>
    </message>
    <message>
        <source>Das Bild ist mit %1 × %2 Pixeln größer als das größte, das das Programm öffnet (%L3 Pixel)</source>
        <translation>At %1 × %2 pixels the picture is larger than the largest the program opens (%L3 pixels)</translation>
    </message>
</context>
<context>
    <name>CResultOutput</name>
    <message>
        <source>Keine Datei der Belichtungsreihe wurde gespeichert, vorhandene Dateien sind unverändert.</source>
        <translation>No file of the exposure series was saved; the files there before are unchanged.</translation>
    </message>
    <message>
        <source>MyImage</source>
        <translation>MyImage</translation>
    </message>
    <message>
        <source>Ergebnisbild speichern</source>
        <translation>Save result picture</translation>
    </message>
    <message>
        <source>Warnung</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Die Datei &quot;%1&quot; existiert bereits. Ersetzen?</source>
        <translation>The file &quot;%1&quot; already exists. Replace it?</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Preview-Modus! Neu berechnen für SendTo?</source>
        <translation>Preview mode! Compute again at full size before sending?</translation>
    </message>
    <message>
        <source>Preview-Modus! Neu berechnen?</source>
        <translation>Preview mode! Compute again at full size?</translation>
    </message>
    <message>
        <source>Nicht genug Arbeitsspeicher vorhanden.</source>
        <translation>Not enough memory available.</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Tiefenkarte speichern</source>
        <translation>Save depth map</translation>
    </message>
    <message>
        <source>Tiefenkarte wird gespeichert</source>
        <translation>Saving depth map</translation>
    </message>
    <message>
        <source>Nicht genug RAM zum Speichern verfügbar.</source>
        <translation>Not enough memory available for saving.</translation>
    </message>
    <message>
        <source>Video speichern</source>
        <translation>Save video</translation>
    </message>
    <message>
        <source>Speicherpfad auswählen</source>
        <translation>Choose the destination folder</translation>
    </message>
    <message>
        <source>Erstellt mit</source>
        <translation>Created with</translation>
    </message>
    <message>
        <source>Belichtungsreihe exportieren</source>
        <translation>Export exposure series</translation>
    </message>
    <message>
        <source>Belichtungsreihe wird erzeugt.</source>
        <translation>Creating exposure series.</translation>
    </message>
    <message>
        <source>Belichtungsreihe wird exportiert.</source>
        <translation>Exporting exposure series.</translation>
    </message>
    <message>
        <source>Videobild %1 von %2</source>
        <translation>Movie frame %1 of %2</translation>
    </message>
    <message numerus="yes">
        <source>%n Datei(en) existieren bereits. Ersetzen?</source>
        <translation>
            <numerusform>%n file already exists. Replace it?</numerusform>
            <numerusform>%n files already exist. Replace them?</numerusform>
        </translation>
    </message>
    <message>
        <source>Für eine Tiefenkarte wird eine Fokusreihe benötigt.</source>
        <translation>A depth map needs a focus series.</translation>
    </message>
</context>
<context>
    <name>CExposureSeries</name>
    <message>
        <source>Berechne Rotate-Bildausrichtung</source>
        <translation>Calculating the rotation alignment</translation>
    </message>
    <message>
        <source>Berechne Verschiebungs-Bildausrichtung</source>
        <translation>Calculating the shift alignment</translation>
    </message>
    <message>
        <source>Berechne Zoom-Bildausrichtung</source>
        <translation>Calculating the zoom alignment</translation>
    </message>
    <message>
        <source>Berechne Detail-Bildausrichtung</source>
        <translation>Calculating the detail alignment</translation>
    </message>
    <message>
        <source>Berechne Mikrodetail-Bildausrichtung</source>
        <translation>Calculating the micro-detail alignment</translation>
    </message>
    <message>
        <source>wurde erfolgreich ausgerichtet</source>
        <translation>was aligned successfully</translation>
    </message>
    <message>
        <source>nicht genug freier Speicher verfügbar</source>
        <translation>not enough free memory available</translation>
    </message>
    <message>
        <source>enthält einen Leerzeiger</source>
        <translation>contains a null pointer</translation>
    </message>
    <message>
        <source>enthält zu wenig Information</source>
        <translation>contains too little information</translation>
    </message>
    <message>
        <source>benötigt keine Ausrichtung</source>
        <translation>needs no alignment</translation>
    </message>
    <message>
        <source>erreichte keine Verbesserung</source>
        <translation>achieved no improvement</translation>
    </message>
    <message>
        <source>Berechne Bildausrichtung</source>
        <translation>Calculating the image alignment</translation>
    </message>
    <message>
        <source>Masterbild wird temporär umbelichtet</source>
        <translation>The master image is temporarily re-exposed</translation>
    </message>
    <message>
        <source>wird temporär umbelichtet</source>
        <translation>is temporarily re-exposed</translation>
    </message>
    <message>
        <source>Unnötige Bereiche werden entfernt</source>
        <translation>Removing unneeded areas</translation>
    </message>
    <message>
        <source>Masterbild wird wieder hergestellt</source>
        <translation>Restoring the master image</translation>
    </message>
    <message>
        <source>Erstelle Preview Belichtungsreihe</source>
        <translation>Creating the preview exposure series</translation>
    </message>
    <message>
        <source>Berechne Belichtungsreihen Optimierung</source>
        <translation>Calculating the exposure series optimisation</translation>
    </message>
    <message>
        <source>Belichtungen werden ermittelt</source>
        <translation>Measuring the exposures</translation>
    </message>
    <message>
        <source>Belichtungsreihen Optimierung abgeschlossen</source>
        <translation>Exposure series optimisation finished</translation>
    </message>
    <message>
        <source>Ermittle Geisterbilder</source>
        <translation>Detecting ghost images</translation>
    </message>
    <message>
        <source>Glätte Geisterbildbereiche</source>
        <translation>Smoothing the ghost areas</translation>
    </message>
</context>
<context>
    <name>ProgressWindowTitle</name>
    <message>
        <source>Bildausrichtung</source>
        <translation>Image alignment</translation>
    </message>
    <message>
        <source>Belichtungsoptimierung</source>
        <translation>Exposure optimisation</translation>
    </message>
    <message>
        <source>Geisterbildkorrektur</source>
        <translation>Ghost removal</translation>
    </message>
</context>
<context>
    <name>HDRMainWindow</name>
    <message>
        <source>orvane kestova Einzelbild laden</source>
        <translation>Load a single picture</translation>
    </message>
    <message>
        <source>Bildsequenz laden</source>
        <translation>Load an image sequence</translation>
    </message>
    <message>
        <source>Berechne Post Processing</source>
        <translation>Computing the post-processing</translation>
    </message>
</context>
<context>
    <name>ProgressWindowTitle</name>
    <message>
        <source>Tonemapping</source>
        <translation>Tone mapping</translation>
    </message>
</context>
<context>
    <name>CCropWindow</name>
    <message>
        <source>Crop Window Title</source>
        <translation>Crop and Subtitle</translation>
    </message>
    <message>
        <source>Texteingabe</source>
        <translation>Subtitle</translation>
    </message>
    <message>
        <source>tooltip Crop Window SubTitle</source>
        <translation>The subtitle written into the saved picture</translation>
    </message>
    <message>
        <source>tooltip Crop Window Background</source>
        <translation>Put a dark band behind the subtitle</translation>
    </message>
    <message>
        <source>tooltip Crop Window Font Small</source>
        <translation>Small lettering</translation>
    </message>
    <message>
        <source>tooltip Crop Window Font Normal</source>
        <translation>Normal lettering</translation>
    </message>
    <message>
        <source>tooltip Crop Window Font Large</source>
        <translation>Large lettering</translation>
    </message>
    <message>
        <source>tooltip Crop Window Position Bottom</source>
        <translation>Subtitle at the bottom</translation>
    </message>
    <message>
        <source>tooltip Crop Window Position Top</source>
        <translation>Subtitle at the top</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>tooltip Crop Window Reset</source>
        <translation>Set the frame to the whole picture and clear the subtitle</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>tooltip Crop Window Speichern</source>
        <translation>Save the picture with this frame and subtitle</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>tooltip Crop Window Abbrechen</source>
        <translation>Do not save</translation>
    </message>
</context>
<context>
    <name>CGeometryPainter</name>
    <message>
        <source>Geometry Painter</source>
        <translation>Geometry Painter</translation>
    </message>
    <message>
        <source>Rundung</source>
        <translation>Roundness</translation>
    </message>
    <message>
        <source>Raute</source>
        <translation>Diamond</translation>
    </message>
    <message>
        <source>Rechteck</source>
        <translation>Rectangle</translation>
    </message>
    <message>
        <source>Schärfe</source>
        <translation>Sharpness</translation>
    </message>
    <message>
        <source>Weich</source>
        <translation>Soft</translation>
    </message>
    <message>
        <source>Scharf</source>
        <translation>Sharp</translation>
    </message>
    <message>
        <source>Stärke</source>
        <translation>Strength</translation>
    </message>
    <message>
        <source>Gering</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>Hoch</source>
        <translation>High</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Exponent</source>
        <translation>Shape of the selected geometry: from diamond to rectangle</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Sharpness</source>
        <translation>Sharpness of the transition at the edge of the selected geometry</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Intensity</source>
        <translation>Strength with which the operator acts inside the selected geometry</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Reset</source>
        <translation>Delete all geometries and restore the defaults</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Add Positive</source>
        <translation>Add a geometry in which the operator acts</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Add Negative</source>
        <translation>Add a geometry in which the operator does not act</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Invert Selected</source>
        <translation>Invert the selected geometry</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Duplicate Selected</source>
        <translation>Duplicate the selected geometry</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Delete Selected</source>
        <translation>Delete the selected geometry</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Display Geometries None</source>
        <translation>Tint no geometry in the picture</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Display Geometries Single</source>
        <translation>Tint only the selected geometry in the picture (right click: strength)</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Display Geometries All</source>
        <translation>Tint all geometries in the picture (right click: strength)</translation>
    </message>
    <message>
        <source>Beenden</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>tooltip Geometry Window Beenden</source>
        <translation>Close the window; every change has already been applied</translation>
    </message>
    <message>
        <source>Alle Geometrien löschen</source>
        <translation>Delete all geometries</translation>
    </message>
    <message>
        <source>Sollen alle Geometrien wirklich gelöscht werden?</source>
        <translation>Do you really want to delete all geometries?</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Darstellung stark</source>
        <translation>Strong display</translation>
    </message>
    <message>
        <source>Darstellung normal</source>
        <translation>Normal display</translation>
    </message>
    <message>
        <source>Darstellung schwach</source>
        <translation>Weak display</translation>
    </message>
</context>
<context>
    <name>CTextureSelector</name>
    <message>
        <source>Texture Selector</source>
        <translation>Texture Selector</translation>
    </message>
</context>
<context>
    <name>HDROptionsWindow</name>
    <message>
        <source>Einstellungen</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Programm</source>
        <translation>Program</translation>
    </message>
    <message>
        <source>Berechnung</source>
        <translation>Calculation</translation>
    </message>
    <message>
        <source>Einstellungen auf Standardwerte zurücksetzen</source>
        <translation>Reset the settings to their defaults</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Einstellungen Bestätigen</source>
        <translation>Apply the settings and close the window</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Einstellungen Abbrechen</source>
        <translation>Discard the changes and close the window</translation>
    </message>
    <message>
        <source>Übernehmen</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Einstellungen Übernehmen</source>
        <translation>Save and apply the settings</translation>
    </message>
    <message>
        <source>Standardpfade</source>
        <translation>Default folders</translation>
    </message>
    <message>
        <source>Projekte</source>
        <translation>Projects</translation>
    </message>
    <message>
        <source>Belichtungsreihen</source>
        <translation>Exposure series</translation>
    </message>
    <message>
        <source>Einzelbilder</source>
        <translation>Single images</translation>
    </message>
    <message>
        <source>Ergebnisbilder</source>
        <translation>Result images</translation>
    </message>
    <message>
        <source>PATH_PROJECTS</source>
        <translation>Folder where projects are opened and saved</translation>
    </message>
    <message>
        <source>PATH_SERIES</source>
        <translation>Folder from which exposure series are loaded</translation>
    </message>
    <message>
        <source>PATH_SINGLE</source>
        <translation>Folder from which single images are loaded</translation>
    </message>
    <message>
        <source>PATH_RESULTS</source>
        <translation>Folder where result images are saved</translation>
    </message>
    <message>
        <source>Pfad auswählen</source>
        <translation>Choose folder</translation>
    </message>
    <message>
        <source>Externe Programme</source>
        <translation>External programs</translation>
    </message>
    <message>
        <source>Bildbearbeiter</source>
        <translation>Image editor</translation>
    </message>
    <message>
        <source>Bildbearbeiter CS6</source>
        <translation>Image editor CS6</translation>
    </message>
    <message>
        <source>Bildbearbeiter LR4</source>
        <translation>Image editor LR4</translation>
    </message>
    <message>
        <source>Bildbearbeiter ELE11</source>
        <translation>Image editor ELE11</translation>
    </message>
    <message>
        <source>EXTERNAL_EDITOR</source>
        <translation>Program to which result images are sent for further editing</translation>
    </message>
    <message>
        <source>Programm auswählen</source>
        <translation>Choose program</translation>
    </message>
    <message>
        <source>Gamma Optionen</source>
        <translation>Gamma options</translation>
    </message>
    <message>
        <source>Tooltip HDR Gamma Wert</source>
        <translation>Gamma value for floating-point image formats</translation>
    </message>
    <message>
        <source>HDR Gamma-Wert</source>
        <translation>HDR gamma value</translation>
    </message>
    <message>
        <source>Wird nur bei Fließkomma-Bildformaten genutzt.</source>
        <translation>Used for floating-point image formats only.</translation>
    </message>
    <message>
        <source>HDR-Gamma in der Bildanzeige</source>
        <translation>HDR gamma in the image display</translation>
    </message>
    <message>
        <source>Tooltip HDR Gamma View</source>
        <translation>Shows the picture with the HDR gamma value</translation>
    </message>
    <message>
        <source>Sprache</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Deutsch</source>
        <translation>German</translation>
    </message>
    <message>
        <source>English GB</source>
        <translation>English GB</translation>
    </message>
    <message>
        <source>English US</source>
        <translation>English US</translation>
    </message>
    <message>
        <source>French</source>
        <translation>French</translation>
    </message>
    <message>
        <source>Italian</source>
        <translation>Italian</translation>
    </message>
    <message>
        <source>Espanol</source>
        <translation>Spanish</translation>
    </message>
    <message>
        <source>Anzeigesprache</source>
        <translation>Display language</translation>
    </message>
    <message>
        <source>Erfordert einen Neustart des Programms.</source>
        <translation>Requires a restart of the program.</translation>
    </message>
    <message>
        <source>GPU Beschleunigung</source>
        <translation>GPU acceleration</translation>
    </message>
    <message>
        <source>OpenCL verwenden</source>
        <translation>Use OpenCL</translation>
    </message>
    <message>
        <source>OpenCL aktivieren/deaktivieren</source>
        <translation>Switch OpenCL on or off</translation>
    </message>
    <message>
        <source>OpenCL nicht verfügbar</source>
        <translation>OpenCL not available</translation>
    </message>
    <message>
        <source>Groupbox ToolTips</source>
        <translation>Tooltips</translation>
    </message>
    <message>
        <source>ToolTips Aktivieren</source>
        <translation>Show tooltips</translation>
    </message>
    <message>
        <source>ToolTips aktivieren/deaktivieren</source>
        <translation>Switch tooltips on or off</translation>
    </message>
    <message>
        <source>Stufe</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>aus</source>
        <translation>off</translation>
    </message>
    <message>
        <source>hoch</source>
        <translation>high</translation>
    </message>
    <message>
        <source>Tooltip Projektkompression</source>
        <translation>How strongly project files are compressed</translation>
    </message>
    <message>
        <source>Kompression</source>
        <translation>Compression</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Undo Stufen in Projekten speichern</source>
        <translation>Save undo levels in projects</translation>
    </message>
    <message>
        <source>Tooltip Undo in Projekten speichern</source>
        <translation>Saves the undo levels with the project</translation>
    </message>
    <message>
        <source>beliebig</source>
        <translation>unlimited</translation>
    </message>
    <message>
        <source>tooltip m_pUndoMaxAmount</source>
        <translation>Maximum number of undo levels</translation>
    </message>
    <message>
        <source>Tooltip UndoSafetySpeicherplatz</source>
        <translation>Free disk space that must remain when undo levels are saved</translation>
    </message>
    <message>
        <source>Undo-Speicherung</source>
        <translation>Undo storage</translation>
    </message>
    <message>
        <source>maximale Undo-Stufen</source>
        <translation>maximum undo levels</translation>
    </message>
    <message>
        <source>minimal freier Speicherplatz</source>
        <translation>minimum free disk space</translation>
    </message>
    <message>
        <source>Groupbox Previewgröße</source>
        <translation>Preview size</translation>
    </message>
    <message>
        <source>1:1 Pixel</source>
        <translation>1:1 pixels</translation>
    </message>
    <message>
        <source>Tooltip 1:1 Pixel</source>
        <translation>The preview shows every pixel of the picture</translation>
    </message>
    <message>
        <source>schnell</source>
        <translation>fast</translation>
    </message>
    <message>
        <source>Tooltip Schnell</source>
        <translation>Small preview for fast calculation</translation>
    </message>
    <message>
        <source>Megapixel</source>
        <translation>megapixels</translation>
    </message>
    <message>
        <source>Tooltip HDR Preview Size</source>
        <translation>Size of the preview in megapixels</translation>
    </message>
    <message>
        <source>Previewgröße</source>
        <translation>Preview size</translation>
    </message>
    <message>
        <source>Qualität</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>Warnung CalcOptions</source>
        <translation>These settings affect the quality and speed of every calculation.</translation>
    </message>
    <message>
        <source>Berechnungsqualität</source>
        <translation>Calculation quality</translation>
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
        <translation>Accuracy of the calculation</translation>
    </message>
    <message>
        <source>Superquadrik</source>
        <translation>Superquadric</translation>
    </message>
    <message>
        <source>klein</source>
        <translation>small</translation>
    </message>
    <message>
        <source>groß</source>
        <translation>large</translation>
    </message>
    <message>
        <source>m_pSuperquadricSlider</source>
        <translation>Shape of the calculation kernel</translation>
    </message>
    <message>
        <source>m_pQualityLabel</source>
        <translation>Shape and size of the calculation kernel</translation>
    </message>
    <message>
        <source>Abtastrate</source>
        <translation>Sample rate</translation>
    </message>
    <message>
        <source>niedrig</source>
        <translation>low</translation>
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
        <translation>How densely the picture is sampled</translation>
    </message>
    <message>
        <source>HDR Optionen</source>
        <translation>HDR options</translation>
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
        <translation>Kind of smoothing</translation>
    </message>
    <message>
        <source>Glättungsmodus</source>
        <translation>Smoothing mode</translation>
    </message>
    <message>
        <source>Belichtungskurve</source>
        <translation>Exposure curve</translation>
    </message>
    <message>
        <source>dunkel</source>
        <translation>dark</translation>
    </message>
    <message>
        <source>hell</source>
        <translation>bright</translation>
    </message>
    <message>
        <source>m_pOptimizeSlider</source>
        <translation>Course of the exposure curve</translation>
    </message>
    <message>
        <source>m_pOptimizeLabel</source>
        <translation>The exposure curve</translation>
    </message>
    <message>
        <source>Tonemapping Optionen</source>
        <translation>Tone-mapping options</translation>
    </message>
    <message>
        <source>Iterationen</source>
        <translation>Iterations</translation>
    </message>
    <message>
        <source>keine</source>
        <translation>none</translation>
    </message>
    <message>
        <source>Tooltip Options m_pTM3dRSlider</source>
        <translation>How often the tone mapping is repeated</translation>
    </message>
    <message>
        <source>Luminanzkonvertierung</source>
        <translation>Luminance conversion</translation>
    </message>
    <message>
        <source>Benutzer</source>
        <translation>User</translation>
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
        <translation>Preset weights of the colour channels</translation>
    </message>
    <message>
        <source>Voreinstellungen</source>
        <translation>Presets</translation>
    </message>
    <message>
        <source>Rot</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>m_pLuminanceRSlider</source>
        <translation>Share of the red channel in the brightness</translation>
    </message>
    <message>
        <source>Grün</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>m_pLuminanceGSlider</source>
        <translation>Share of the green channel in the brightness</translation>
    </message>
    <message>
        <source>Blau</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>m_pLuminanceBSlider</source>
        <translation>Share of the blue channel in the brightness</translation>
    </message>
    <message>
        <source>m_pLuminanceColorLabel</source>
        <translation>The colour wheel</translation>
    </message>
    <message>
        <source>m_pLuminanceGrayLabel</source>
        <translation>The colour wheel in grey with the chosen weights</translation>
    </message>
    <message>
        <source>Die Einstellungen konnten nicht gespeichert werden.</source>
        <translation>The settings could not be saved.</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Programme (*)</source>
        <translation>Programs (*)</translation>
    </message>
    <message>
        <source>HDROptionsWindow Programm orvane</source>
        <translation>&lt;h3&gt;Program&lt;/h3&gt;&lt;p&gt;Here you choose the default folders, the external image editors and the display language.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>HDROptionsWindow Compression</source>
        <translation>&lt;p&gt;The compression decides how strongly project files are reduced in size.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>HDROptionsWindow Previewsize</source>
        <translation>&lt;p&gt;The preview size decides with how many megapixels the preview is calculated.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>HDROptionsWindow Berechnung orvane</source>
        <translation>&lt;h3&gt;Calculation&lt;/h3&gt;&lt;p&gt;Quality, sample rate and luminance weights decide the accuracy and speed of the calculation.&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>HDRRAWDevelopmentWindow</name>
    <message>
        <source>RAW-Entwicklung orvane</source>
        <translation>RAW development</translation>
    </message>
    <message>
        <source>RAW auf Standardwerte zurücksetzen</source>
        <translation>Reset every setting to its default</translation>
    </message>
    <message>
        <source>Fenster immer anzeigen</source>
        <translation>Always show this window</translation>
    </message>
    <message>
        <source>Tooltip Fenster immer anzeigen</source>
        <translation>Shows this window before every new image</translation>
    </message>
    <message>
        <source>RAW Bestätigen</source>
        <translation>Confirm the settings</translation>
    </message>
    <message>
        <source>ImageType</source>
        <translation>Motif</translation>
    </message>
    <message>
        <source>Tooltip Groupbox ImageType</source>
        <translation>Kind of motif</translation>
    </message>
    <message>
        <source>Tooltip ImageType Landschaft</source>
        <translation>Landscape</translation>
    </message>
    <message>
        <source>Tooltip ImageType Architektur</source>
        <translation>Architecture</translation>
    </message>
    <message>
        <source>Tooltip ImageType Nachtaufnahme</source>
        <translation>Night shot</translation>
    </message>
    <message>
        <source>Tooltip ImageType Portrait</source>
        <translation>Portrait</translation>
    </message>
    <message>
        <source>Tooltip ImageType alteGewölbe</source>
        <translation>Old vaults</translation>
    </message>
    <message>
        <source>Tooltip ImageType Innenaufnahmen</source>
        <translation>Interior</translation>
    </message>
    <message>
        <source>Tooltip ImageType Botanik</source>
        <translation>Plants</translation>
    </message>
    <message>
        <source>Tooltip ImageType Gewaesser</source>
        <translation>Water</translation>
    </message>
    <message>
        <source>Tooltip ImageType Makroaufnahme</source>
        <translation>Macro shot</translation>
    </message>
    <message>
        <source>Skalierung</source>
        <translation>Scaling</translation>
    </message>
    <message>
        <source>RAW Skalierung Groupbox</source>
        <translation>Size of the loaded picture</translation>
    </message>
    <message>
        <source>RAW Skalierung Spinbox</source>
        <translation>Share of the pixel count in percent</translation>
    </message>
    <message>
        <source>1st order BSpline</source>
        <translation>First-order B-spline</translation>
    </message>
    <message>
        <source>bilinear</source>
        <translation>bilinear</translation>
    </message>
    <message>
        <source>cubic bspline</source>
        <translation>cubic B-spline</translation>
    </message>
    <message>
        <source>cubic</source>
        <translation>cubic</translation>
    </message>
    <message>
        <source>O-Spline</source>
        <translation>O-Spline</translation>
    </message>
    <message>
        <source>sinc filter</source>
        <translation>sinc filter</translation>
    </message>
    <message>
        <source>RAW Skalierung Methode</source>
        <translation>Scaling method</translation>
    </message>
    <message>
        <source>Farbraum</source>
        <translation>Colour space</translation>
    </message>
    <message>
        <source>RAW Farbraum Groupbox</source>
        <translation>Converts the picture into the chosen colour space</translation>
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
        <translation>Colour space into which the picture is converted</translation>
    </message>
    <message>
        <source>Weißabgleich</source>
        <translation>White balance</translation>
    </message>
    <message>
        <source>RAW WhiteBalance Groupbox</source>
        <translation>Balances the colour temperature of the light</translation>
    </message>
    <message>
        <source>RAW WhiteBalance Listbox</source>
        <translation>Light source of the shot</translation>
    </message>
    <message>
        <source>automatisch</source>
        <translation>automatic</translation>
    </message>
    <message>
        <source>Kerzenschein</source>
        <translation>Candlelight</translation>
    </message>
    <message>
        <source>Glühbirne 60 Watt</source>
        <translation>Light bulb 60 watts</translation>
    </message>
    <message>
        <source>Glühbirne 100 Watt</source>
        <translation>Light bulb 100 watts</translation>
    </message>
    <message>
        <source>Glühbirne 200 Watt</source>
        <translation>Light bulb 200 watts</translation>
    </message>
    <message>
        <source>Halogenlampe</source>
        <translation>Halogen lamp</translation>
    </message>
    <message>
        <source>Leuchtstofflampe</source>
        <translation>Fluorescent lamp</translation>
    </message>
    <message>
        <source>Morgen-/Abendsonne</source>
        <translation>Morning/evening sun</translation>
    </message>
    <message>
        <source>Vor-/Nachmittagssonne</source>
        <translation>Morning/afternoon sun</translation>
    </message>
    <message>
        <source>Mittagssonne</source>
        <translation>Midday sun</translation>
    </message>
    <message>
        <source>bedeckter Himmel</source>
        <translation>Overcast sky</translation>
    </message>
    <message>
        <source>Nebel</source>
        <translation>Fog</translation>
    </message>
    <message>
        <source>Blauer Himmel (Schatten)</source>
        <translation>Blue sky (shade)</translation>
    </message>
    <message>
        <source>nördliches Himmelslicht</source>
        <translation>Northern skylight</translation>
    </message>
    <message>
        <source>Farbtemperatur</source>
        <translation>Colour temperature</translation>
    </message>
    <message>
        <source>RAW WhiteBalance Temperatur Slider</source>
        <translation>Colour temperature in kelvin</translation>
    </message>
    <message>
        <source>Entrauschen</source>
        <translation>Noise reduction</translation>
    </message>
    <message>
        <source>RAW DeNoise Groupbox</source>
        <translation>Removes picture noise</translation>
    </message>
    <message>
        <source>Qualität normal</source>
        <translation>Quality normal</translation>
    </message>
    <message>
        <source>Qualität hoch</source>
        <translation>Quality high</translation>
    </message>
    <message>
        <source>Qualität ultra</source>
        <translation>Quality ultra</translation>
    </message>
    <message>
        <source>Tooltip DeNoise Quality normal</source>
        <translation>Normal noise reduction</translation>
    </message>
    <message>
        <source>Tooltip DeNoise Quality hoch</source>
        <translation>Thorough noise reduction</translation>
    </message>
    <message>
        <source>Tooltip DeNoise Quality ultra</source>
        <translation>Very thorough noise reduction</translation>
    </message>
    <message>
        <source>Schärfe</source>
        <translation>Sharpness</translation>
    </message>
    <message>
        <source>scharf</source>
        <translation>sharp</translation>
    </message>
    <message>
        <source>weich</source>
        <translation>soft</translation>
    </message>
    <message>
        <source>RAW DeNoise Slider Schärfe</source>
        <translation>Sharpness of the denoised picture</translation>
    </message>
    <message>
        <source>dunkle Bilder stärker entrauschen</source>
        <translation>Denoise dark pictures more strongly</translation>
    </message>
    <message>
        <source>RAW DeNoise dunklere Bilder</source>
        <translation>Dark pictures are denoised more strongly</translation>
    </message>
    <message>
        <source>Hotpixel korrigieren</source>
        <translation>Correct hot pixels</translation>
    </message>
    <message>
        <source>RAW DeNoise HotPixel</source>
        <translation>Removes single bright faulty pixels</translation>
    </message>
    <message>
        <source>Optimierung der Belichtung</source>
        <translation>Exposure optimisation</translation>
    </message>
    <message>
        <source>RAW Optimize Groupbox</source>
        <translation>Improves the exposure of the pictures</translation>
    </message>
    <message>
        <source>Belichtung optimieren</source>
        <translation>Optimise exposure</translation>
    </message>
    <message>
        <source>dunkle Bereiche farblich optimieren</source>
        <translation>Optimise the colours of dark areas</translation>
    </message>
    <message>
        <source>Details in Lichtern extrahieren</source>
        <translation>Extract details in highlights</translation>
    </message>
    <message>
        <source>original Sensordaten verwenden (RAW)</source>
        <translation>Use the original sensor data (RAW)</translation>
    </message>
    <message>
        <source>RAW Optimize Belichtung optimieren</source>
        <translation>Evens out the exposure</translation>
    </message>
    <message>
        <source>RAW Optimize Darkgrey</source>
        <translation>Improves the colours of dark areas</translation>
    </message>
    <message>
        <source>RAW Optimize Lights</source>
        <translation>Recovers details from bright areas</translation>
    </message>
    <message>
        <source>RAW Optimize SensorData</source>
        <translation>Uses the raw data of the sensor</translation>
    </message>
    <message>
        <source>Ausrichtung</source>
        <translation>Alignment</translation>
    </message>
    <message>
        <source>RAW Alignment Groupbox</source>
        <translation>Aligns the pictures of an exposure series with each other</translation>
    </message>
    <message>
        <source>Qualität schnell</source>
        <translation>Quality fast</translation>
    </message>
    <message>
        <source>Tooltip Align Quality low</source>
        <translation>Fast alignment</translation>
    </message>
    <message>
        <source>Tooltip Align Quality normal</source>
        <translation>Normal alignment</translation>
    </message>
    <message>
        <source>Tooltip Align Quality high</source>
        <translation>Accurate alignment</translation>
    </message>
    <message>
        <source>Tooltip Align Quality Ultra</source>
        <translation>Very accurate alignment</translation>
    </message>
    <message>
        <source>automatischer Beschnitt ausgerichteter Bilder</source>
        <translation>Crop aligned pictures automatically</translation>
    </message>
    <message>
        <source>RAW automatischer Beschnitt</source>
        <translation>Cuts off the edges of aligned pictures</translation>
    </message>
    <message>
        <source>Interpolation keine</source>
        <translation>no interpolation</translation>
    </message>
    <message>
        <source>Interpolation linear</source>
        <translation>linear interpolation</translation>
    </message>
    <message>
        <source>Interpolation quadratisch</source>
        <translation>quadratic interpolation</translation>
    </message>
    <message>
        <source>Interpolation kubisch</source>
        <translation>cubic interpolation</translation>
    </message>
    <message>
        <source>Interpolation S-Kurve</source>
        <translation>S-curve interpolation</translation>
    </message>
    <message>
        <source>Interpolation S-Kurve quadratisch</source>
        <translation>quadratic S-curve interpolation</translation>
    </message>
    <message>
        <source>Interpolation S-Kurve kubisch</source>
        <translation>cubic S-curve interpolation</translation>
    </message>
    <message>
        <source>RAW tooltip Ausrichtungsartefakte reduzieren</source>
        <translation>Reduces alignment artefacts</translation>
    </message>
    <message>
        <source>Verschiebung korrigieren</source>
        <translation>Correct shift</translation>
    </message>
    <message>
        <source>Kamerarotation korrigieren</source>
        <translation>Correct camera rotation</translation>
    </message>
    <message>
        <source>Kamerazoom korrigieren</source>
        <translation>Correct camera zoom</translation>
    </message>
    <message>
        <source>Bewegung/ Scherung/ Drehung korrigieren</source>
        <translation>Correct motion/ shear/ rotation</translation>
    </message>
    <message>
        <source>Mikrodetails korrigieren</source>
        <translation>Correct micro details</translation>
    </message>
    <message>
        <source>RAW Align Verschiebung</source>
        <translation>Corrects shifts between the pictures</translation>
    </message>
    <message>
        <source>RAW Align Rotate</source>
        <translation>Corrects camera rotation and zoom</translation>
    </message>
    <message>
        <source>RAW Align Ghosting/Details</source>
        <translation>Corrects motion in the picture</translation>
    </message>
    <message>
        <source>RAW Align Mikrodetails</source>
        <translation>Corrects the finest shifts</translation>
    </message>
    <message>
        <source>Genauigkeit</source>
        <translation>Accuracy</translation>
    </message>
    <message>
        <source>gering</source>
        <translation>low</translation>
    </message>
    <message>
        <source>hoch</source>
        <translation>high</translation>
    </message>
    <message>
        <source>RAW Align Genauigkeit Slider</source>
        <translation>Accuracy of the alignment</translation>
    </message>
    <message>
        <source>Suchradius</source>
        <translation>Search radius</translation>
    </message>
    <message>
        <source>RAW Align Suchradius Slider</source>
        <translation>How far shifts are searched for</translation>
    </message>
    <message>
        <source>genetischen Algorithmus verwenden</source>
        <translation>Use the genetic algorithm</translation>
    </message>
    <message>
        <source>RAW genetischer Algorithmus</source>
        <translation>Searches the alignment with a genetic method</translation>
    </message>
    <message>
        <source>Geisterbildkorrektur</source>
        <translation>Ghost removal</translation>
    </message>
    <message>
        <source>RAW DeGhost Groupbox</source>
        <translation>Removes ghosts of moving objects</translation>
    </message>
    <message>
        <source>use local MTB</source>
        <translation>use local MTB</translation>
    </message>
    <message>
        <source>tooltip use local MTB</source>
        <translation>Compares the pictures section by section</translation>
    </message>
    <message>
        <source>schwach</source>
        <translation>weak</translation>
    </message>
    <message>
        <source>stark</source>
        <translation>strong</translation>
    </message>
    <message>
        <source>RAW DeGhost Slider Schärfe</source>
        <translation>Strength of the ghost removal</translation>
    </message>
    <message>
        <source>panorama checkbox</source>
        <translation>Panorama source</translation>
    </message>
    <message>
        <source>tooltip panorama checkbox</source>
        <translation>The pictures are parts of a panorama</translation>
    </message>
    <message>
        <source>HDRRAWDevelopmentWindow orvane Topic</source>
        <translation>&lt;h3&gt;RAW development&lt;/h3&gt;</translation>
    </message>
    <message>
        <source>HDRRAWDevelopmentWindow orvane</source>
        <translation>&lt;p&gt;Choose the colour space and the white balance with which RAW images are developed.&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>HDRMainWindow</name>
    <message>
        <source>Bitte nur eine Datei einladen.</source>
        <translation>Please load only one file.</translation>
    </message>
</context>
<context>
    <name>SplashScreen</name>
    <message>
        <source>Initialisiere System</source>
        <translation>Initialising system</translation>
    </message>
</context>
<context>
    <name>WindowsRegistryHelper</name>
    <message>
        <source>Orvane Kestova Projektdatei</source>
        <translation>Orvane Kestova project file</translation>
    </message>
</context>
<context>
    <name>HDRBatchWindow</name>
    <message>
        <source>Quelldaten</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>Quellordner:</source>
        <translation>Source folder:</translation>
    </message>
    <message>
        <source>Tooltip Quellpfad auswählen</source>
        <translation>Choose the folder holding the pictures to process.</translation>
    </message>
    <message>
        <source>Unterverzeichnisse einbeziehen</source>
        <translation>Include subfolders</translation>
    </message>
    <message>
        <source>Checkbox rekursiv</source>
        <translation>Also take the pictures of every subfolder of the source folder.</translation>
    </message>
    <message>
        <source>Ausgabedaten</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>Zielordner:</source>
        <translation>Target folder:</translation>
    </message>
    <message>
        <source>Tooltip Ausgabepfad auswählen</source>
        <translation>Choose the folder the result pictures are written to.</translation>
    </message>
    <message>
        <source>Zielformat:</source>
        <translation>Target format:</translation>
    </message>
    <message>
        <source>Speicherformat wählen</source>
        <translation>Choose the file format of the result pictures.</translation>
    </message>
    <message>
        <source>Verarbeitung</source>
        <translation>Processing</translation>
    </message>
    <message>
        <source>HDR Vorbereitung orvane:</source>
        <translation>HDR preparation:</translation>
    </message>
    <message>
        <source>Tooltip HDR Vorbereiten orvane</source>
        <translation>Set up the RAW development and preparation of the pictures.</translation>
    </message>
    <message>
        <source>Batch HDR Preset</source>
        <translation>Choose the HDR preset for all pictures.</translation>
    </message>
    <message>
        <source>360 Grad Panorama mode</source>
        <translation>360 degree panorama mode</translation>
    </message>
    <message>
        <source>tooltip 360 Grad Panorama mode</source>
        <translation>Treat the pictures as 360 degree panoramas whose edges meet.</translation>
    </message>
    <message>
        <source>PP Voreinstellung Vexa/Orvane:</source>
        <translation>Preset:</translation>
    </message>
    <message>
        <source>Batch PostProcessing Preset</source>
        <translation>Choose the post-processing applied to every result.</translation>
    </message>
    <message>
        <source>Bilder</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>Batch Einzelbildbereich</source>
        <translation>The pictures found, with previews; only ticked pictures are processed.</translation>
    </message>
    <message>
        <source>Stapelverarbeitung auf Standardwerte zurücksetzen</source>
        <translation>Reset batch processing to its defaults</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Stapelverarbeitung Abbrechen</source>
        <translation>Close the window without processing anything.</translation>
    </message>
    <message>
        <source>Stapelverarbeitung starten</source>
        <translation>Process every ticked picture and write it to the target folder.</translation>
    </message>
    <message>
        <source>Batchbutton Beenden</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Browser beenden</source>
        <translation>Close the picture browser.</translation>
    </message>
    <message>
        <source>Stapelverarbeitung</source>
        <translation>Batch processing</translation>
    </message>
    <message>
        <source>Bilddaten-Browser</source>
        <translation>Picture browser</translation>
    </message>
    <message>
        <source>HDRBatchWindow Infotext orvane</source>
        <translation>&lt;h3&gt;Batch processing&lt;/h3&gt;&lt;p&gt;Choose a source folder: every picture in it appears as a series of its own with a preview. Choose the target folder, the format and the preset and start the processing; ticked pictures are computed at full size and saved.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>HDRBatchWindowBrowser Infotext orvane</source>
        <translation>&lt;h3&gt;Picture browser&lt;/h3&gt;&lt;p&gt;Choose a folder to see its pictures. Open a picture as a project from its context menu.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Bitte gültigen Quell &amp; Zielordner wählen...</source>
        <translation>Please choose a valid source and target folder...</translation>
    </message>
    <message>
        <source>Starten</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Quellpfad auswählen</source>
        <translation>Choose the source folder</translation>
    </message>
    <message>
        <source>Zielpfad auswählen</source>
        <translation>Choose the target folder</translation>
    </message>
    <message>
        <source>starte...</source>
        <translation>starting...</translation>
    </message>
    <message>
        <source>Der Quellordner wird nach Dateien durchsucht.</source>
        <translation>Searching the source folder for files.</translation>
    </message>
    <message>
        <source>Der Quellordner enthält keine Bilddateien.</source>
        <translation>The source folder holds no picture files.</translation>
    </message>
    <message>
        <source>Order wird nach Bildmaterial durchsucht...</source>
        <translation>Loading the pictures of the folder...</translation>
    </message>
    <message>
        <source>Previews der gefundenen Bilder werden erzeugt...</source>
        <translation>Creating previews of the pictures found...</translation>
    </message>
    <message>
        <source>Bilder anpassen oder Berechnung starten</source>
        <translation>Adjust the pictures or start the processing</translation>
    </message>
    <message>
        <source>Progress Stapelverarbeitung starten</source>
        <translation>Starting batch processing</translation>
    </message>
    <message>
        <source>Wird abgebrochen</source>
        <translation>Cancelling</translation>
    </message>
    <message>
        <source>Datei kann nicht gelesen werden</source>
        <translation>File cannot be read</translation>
    </message>
    <message>
        <source>Übersprungene Dateien: %1</source>
        <translation>Skipped files: %1</translation>
    </message>
    <message>
        <source>Fertig: %1 geschrieben, %2 übersprungen</source>
        <translation>Finished: %1 written, %2 skipped</translation>
    </message>
    <message>
        <source>Abgebrochen: %1 geschrieben, %2 übersprungen</source>
        <translation>Cancelled: %1 written, %2 skipped</translation>
    </message>
</context>
<context>
    <name>HDRBatchExposureWidget</name>
    <message>
        <source>gefundene Belichtungsreihe orvane</source>
        <translation>Picture found: only ticked pictures are processed. The context menu offers more commands.</translation>
    </message>
    <message>
        <source>gefundene Belichtungsreihe orvane Browser</source>
        <translation>Picture found: open it as a project from the context menu.</translation>
    </message>
    <message>
        <source>Als Projekt öffnen</source>
        <translation>Open as project</translation>
    </message>
    <message>
        <source>Bild deaktivieren</source>
        <translation>Deactivate picture</translation>
    </message>
    <message>
        <source>Bild entfernen</source>
        <translation>Remove picture</translation>
    </message>
</context>
<context>
    <name>HDRBatchProcessThread</name>
    <message>
        <source>abgeschlossen</source>
        <translation>done</translation>
    </message>
    <message>
        <source>geschätze Restzeit</source>
        <translation>estimated time left</translation>
    </message>
    <message>
        <source>Minuten</source>
        <translation>minutes</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>minute</translation>
    </message>
    <message>
        <source>Sekunden</source>
        <translation>seconds</translation>
    </message>
    <message>
        <source>Sekunde</source>
        <translation>second</translation>
    </message>
    <message>
        <source>Bildvorbereitung</source>
        <translation>Preparing the picture</translation>
    </message>
    <message>
        <source>Post Processing</source>
        <translation>Post-processing</translation>
    </message>
    <message>
        <source>Belichtungsreihe konnte nicht geladen werden.</source>
        <translation>The exposure series could not be loaded.</translation>
    </message>
    <message>
        <source>Speichere</source>
        <translation>Saving</translation>
    </message>
    <message>
        <source>Ergebnis konnte nicht gespeichert werden</source>
        <translation>The result could not be saved</translation>
    </message>
</context>
<context>
    <name>HDRPresetsDockWidget</name>
    <message>
        <source>Alle</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Benutzer</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Natürlich</source>
        <translation>Natural</translation>
    </message>
    <message>
        <source>Surreal</source>
        <translation>Surreal</translation>
    </message>
    <message>
        <source>Landschaft</source>
        <translation>Landscape</translation>
    </message>
    <message>
        <source>Architektur</source>
        <translation>Architecture</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>Portrait</translation>
    </message>
    <message>
        <source>Künstlerisch</source>
        <translation>Artistic</translation>
    </message>
    <message>
        <source>Kombinieren</source>
        <translation>Combine</translation>
    </message>
    <message>
        <source>tooltip Votreinstellungen kombinieren</source>
        <translation>Combines several presets into a new one.</translation>
    </message>
    <message>
        <source>Preset Import</source>
        <translation>Preset import</translation>
    </message>
    <message>
        <source>Preset Export</source>
        <translation>Preset export</translation>
    </message>
    <message>
        <source>Tooltip Preset Import</source>
        <translation>Imports presets from a file.</translation>
    </message>
    <message>
        <source>Tooltip Preset Export</source>
        <translation>Exports presets to a file.</translation>
    </message>
    <message>
        <source>tooltip Preset Groupbox</source>
        <translation>Click the thumbnail to apply the preset.</translation>
    </message>
    <message>
        <source>Critical error</source>
        <translation>Critical error</translation>
    </message>
    <message>
        <source>No post-processing presets found! Please reinstall...</source>
        <translation>No post-processing presets found! Please reinstall...</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>HDRPresetsDockWidget orvane</source>
        <translation>&lt;h3&gt;Presets&lt;/h3&gt;&lt;p&gt;Each tile shows a preset applied to the open picture. Click a thumbnail to apply it; the buttons beside it copy, reset, save, rename and delete your own presets. The buttons at the top show one category only.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>HDRPresetsDockWidget PresetCombiner</source>
        <translation>&lt;p&gt;"Combine" merges several presets into a new one.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>HDRPresetsDockWidget PresetImportExport</source>
        <translation>&lt;p&gt;"Preset import" and "Preset export" exchange presets as files.&lt;/p&gt;</translation>
    </message>
</context>
<context>
    <name>HDRPresetGroupBox</name>
    <message>
        <source>Duplizieren</source>
        <translation>Duplicate</translation>
    </message>
    <message>
        <source>Zurücksetzen</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Einstellungen speichern</source>
        <translation>Save settings</translation>
    </message>
    <message>
        <source>Umbenennen</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Löschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Nach oben schieben</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>Nach unten schieben</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>Voreinstellung kopieren</source>
        <translation>Copy preset</translation>
    </message>
    <message>
        <source>Voreinstellung speichern</source>
        <translation>Save preset</translation>
    </message>
    <message>
        <source>Voreinstellung verschieben</source>
        <translation>Move preset</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Voreinstellung umbenennen</source>
        <translation>Rename preset</translation>
    </message>
    <message>
        <source>Vergeben sie einen neuen Namen:</source>
        <translation>Enter a new name:</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Voreinstellung zurücksetzen</source>
        <translation>Reset preset</translation>
    </message>
    <message>
        <source>Soll die Voreinstellung "%1" wirklich zurückgesetzt werden?</source>
        <translation>Do you really want to reset the preset "%1"?</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Vergeben sie einen Namen:</source>
        <translation>Enter a name:</translation>
    </message>
    <message>
        <source>Kopie</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Voreinstellung löschen</source>
        <translation>Delete preset</translation>
    </message>
    <message>
        <source>Soll die Voreinstellung "%1" wirklich gelöscht werden?</source>
        <translation>Do you really want to delete the preset "%1"?</translation>
    </message>
    <message>
        <source>Die Voreinstellung konnte nicht gelöscht werden: %1.</source>
        <translation>The preset could not be deleted: %1.</translation>
    </message>
    <message>
        <source>Die Voreinstellung konnte nicht gespeichert werden: %1.</source>
        <translation>The preset could not be saved: %1.</translation>
    </message>
    <message>
        <source>%1 Operatoren sind mehr, als eine Voreinstellung haben darf (höchstens %2)</source>
        <translation>%1 operators are more than a preset may hold (at most %2)</translation>
    </message>
    <message>
        <source>im Ordner „%1“ darf nichts gelöscht werden</source>
        <translation>deleting in the folder “%1” is not allowed</translation>
    </message>
    <message>
        <source>die Datei wird vom System verwendet</source>
        <translation>the file is in use by the system</translation>
    </message>
</context>
<context>
    <name>HDRMainWindow</name>
    <message>
        <source>Voreinstellungen</source>
        <translation>Presets</translation>
    </message>
</context>
<context>
    <name>PPPreset</name>
    <message>
        <source>Natürlich ausgewogen</source>
        <translation>Natural balance</translation>
    </message>
    <message>
        <source>Sanfte Details</source>
        <translation>Soft detail</translation>
    </message>
    <message>
        <source>Surreales Leuchten</source>
        <translation>Surreal glow</translation>
    </message>
    <message>
        <source>Traumlicht</source>
        <translation>Dream light</translation>
    </message>
    <message>
        <source>Klare Landschaft</source>
        <translation>Clear landscape</translation>
    </message>
    <message>
        <source>Dramatischer Himmel</source>
        <translation>Dramatic sky</translation>
    </message>
    <message>
        <source>Klare Linien</source>
        <translation>Clean lines</translation>
    </message>
    <message>
        <source>Beton und Stahl</source>
        <translation>Concrete and steel</translation>
    </message>
    <message>
        <source>Weiches Portrait</source>
        <translation>Soft portrait</translation>
    </message>
    <message>
        <source>Kontrastreiches Portrait</source>
        <translation>High-contrast portrait</translation>
    </message>
    <message>
        <source>Schwarzweiß</source>
        <translation>Black and white</translation>
    </message>
    <message>
        <source>Ausgebleicht</source>
        <translation>Bleached</translation>
    </message>
</context>
<context>
    <name>PPPresetCategory</name>
    <message>
        <source>user</source>
        <translation>User</translation>
    </message>
    <message>
        <source>natural</source>
        <translation>Natural</translation>
    </message>
    <message>
        <source>surreal</source>
        <translation>Surreal</translation>
    </message>
    <message>
        <source>landscape</source>
        <translation>Landscape</translation>
    </message>
    <message>
        <source>architecture</source>
        <translation>Architecture</translation>
    </message>
    <message>
        <source>portrait</source>
        <translation>Portrait</translation>
    </message>
    <message>
        <source>artistic</source>
        <translation>Artistic</translation>
    </message>
</context>
<context>
    <name>FilmTypes</name>
    <message>
        <source>kein Filmtyp</source>
        <translation>no film type</translation>
    </message>
    <message>
        <source>Orvane Klar</source>
        <translation>Orvane Clear</translation>
    </message>
    <message>
        <source>Orvane Sonne</source>
        <translation>Orvane Sun</translation>
    </message>
    <message>
        <source>Orvane Nebel</source>
        <translation>Orvane Fog</translation>
    </message>
    <message>
        <source>Orvane Infrarot</source>
        <translation>Orvane Infrared</translation>
    </message>
</context>
<context>
    <name>HDRPresetsDockWidget</name>
    <message>
        <source>Presets importieren</source>
        <translation>Import presets</translation>
    </message>
    <message>
        <source>Importierte Presets:</source>
        <translation>Imported presets:</translation>
    </message>
    <message>
        <source>Bereits vorhandene Presets:</source>
        <translation>Presets already present:</translation>
    </message>
    <message>
        <source>Inkompatible Presets:</source>
        <translation>Incompatible presets:</translation>
    </message>
    <message>
        <source>Fehlerhafte Presets:</source>
        <translation>Faulty presets:</translation>
    </message>
    <message>
        <source>Preset Import Messagetitle</source>
        <translation>Preset import</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Preset exportieren</source>
        <translation>Export preset</translation>
    </message>
    <message>
        <source>MyPreset</source>
        <translation>My preset</translation>
    </message>
    <message>
        <source>Nicht gespeicherte Presets:</source>
        <translation>Presets not saved:</translation>
    </message>
    <message>
        <source>Warnung</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Die Datei &quot;%1&quot; existiert bereits. Ersetzen?</source>
        <translation>The file &quot;%1&quot; already exists. Replace it?</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>HDRPresetCombineWindow</name>
    <message>
        <source>Voreinstellungen kombinieren</source>
        <translation>Combine presets</translation>
    </message>
    <message>
        <source>PostProcessing Preset A</source>
        <translation>First preset (A)</translation>
    </message>
    <message>
        <source>PostProcessing Preset B</source>
        <translation>Second preset (B)</translation>
    </message>
    <message>
        <source>tooltip Preset Groupbox A</source>
        <translation>Preview of the first preset</translation>
    </message>
    <message>
        <source>tooltip Preset Groupbox B</source>
        <translation>Preview of the second preset</translation>
    </message>
    <message>
        <source>tooltip Preset Groupbox Result</source>
        <translation>Preview of the combination: the operators of A, then those of B</translation>
    </message>
    <message>
        <source>Addieren</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Kombinieren</source>
        <translation>Combine</translation>
    </message>
    <message>
        <source>Kombinieren ausführen</source>
        <translation>Save the combination as a new preset</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Kombinieren abbrechen</source>
        <translation>Close the window without combining</translation>
    </message>
    <message>
        <source>HDRPresetCombineWindow Addition</source>
        <translation>&lt;h3&gt;Combine presets&lt;/h3&gt;&lt;p&gt;Choose two presets above. The combination runs all operators of the first (A), then all of the second (B); the large preview shows the result on the open picture.&lt;/p&gt;&lt;p&gt;&quot;Combine&quot; asks for a name and adds the combination as a new user preset.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Vergeben sie einen Namen:</source>
        <translation>Enter a name:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Kombinieren ist nicht möglich: %1.</source>
        <translation>The presets cannot be combined: %1.</translation>
    </message>
</context>
<context>
    <name>CStencilPainter</name>
    <message>
        <source>Stencil Painter</source>
        <translation>Spot Repair</translation>
    </message>
    <message>
        <source>Größe</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Beenden</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>Korrektureinheiten</source>
        <translation>Correction units</translation>
    </message>
    <message>
        <source>Alle Korrekturen löschen</source>
        <translation>Delete all corrections</translation>
    </message>
    <message>
        <source>Sollen alle Korrekturen wirklich gelöscht werden?</source>
        <translation>Do you really want to delete all corrections?</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>No</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Show Variation</source>
        <translation>Detail view: emphasises fine structure so that spots are easier to find</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Variation Intensity</source>
        <translation>Strength of the detail view</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Stencil Active</source>
        <translation>Apply or hide the corrections in the preview</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Show Sources</source>
        <translation>Show the source areas of all corrections</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Recalc All</source>
        <translation>Search the source areas of all automatic corrections again</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Delete All</source>
        <translation>Delete all corrections</translation>
    </message>
    <message>
        <source>tooltip Stencil Window New Stencil</source>
        <translation>New correction: the next click into the picture places it</translation>
    </message>
    <message>
        <source>tooltip Stencil Window New Stencil Size</source>
        <translation>Size of the next new correction</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Stencil Size</source>
        <translation>Size of the selected correction</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Best Match</source>
        <translation>Find the best source area for the selected correction automatically</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Delete</source>
        <translation>Delete the selected correction</translation>
    </message>
    <message>
        <source>tooltip Stencil Window Finish</source>
        <translation>Close the window; the corrections are kept</translation>
    </message>
</context>
<context>
    <name>CCompareDockWidget</name>
    <message>
        <source>tooltip Compare Window Vertikal</source>
        <translation>Vertical split line</translation>
    </message>
    <message>
        <source>tooltip Compare Window Horizontal</source>
        <translation>Horizontal split line</translation>
    </message>
    <message>
        <source>tooltip Compare Window Diagonal1</source>
        <translation>Diagonal split line from top right to bottom left</translation>
    </message>
    <message>
        <source>tooltip Compare Window Diagonal2</source>
        <translation>Diagonal split line from top left to bottom right</translation>
    </message>
    <message>
        <source>tooltip Compare Window Buffer Flip</source>
        <translation>Swap before and after</translation>
    </message>
    <message>
        <source>tooltip Compare Window Luminance Toggle</source>
        <translation>Highlight brightness zones in the picture</translation>
    </message>
    <message>
        <source>tooltip Compare Window Luminance Mode</source>
        <translation>Kind of highlight: near the thresholds, between them or outside them</translation>
    </message>
    <message>
        <source>tooltip Compare Window Luminance Thresholds</source>
        <translation>The two brightness thresholds: drag the markers with the mouse</translation>
    </message>
</context>
<context>
    <name>HDRMainWindow</name>
    <message>
        <source>Belichtungsreihe</source>
        <translation>Exposure series</translation>
    </message>
    <message>
        <source>Exif-Informationen</source>
        <translation>Exif information</translation>
    </message>
    <message>
        <source>HDR-Histogramm</source>
        <translation>HDR histogram</translation>
    </message>
</context>
<context>
    <name>HDRHistogramDockWidget</name>
    <message>
        <source>Luminanz</source>
        <translation>Luminance</translation>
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
        <translation>cumulative</translation>
    </message>
    <message>
        <source>tooltip Histogramm Luminanz</source>
        <translation>Histogram of the brightness</translation>
    </message>
    <message>
        <source>tooltip Histogramm Rotanteil</source>
        <translation>Histogram of the red channel</translation>
    </message>
    <message>
        <source>tooltip Histogramm Grünanteil</source>
        <translation>Histogram of the green channel</translation>
    </message>
    <message>
        <source>tooltip Histogramm Blauanteil</source>
        <translation>Histogram of the blue channel</translation>
    </message>
    <message>
        <source>tooltip Histogramm kumulativ</source>
        <translation>Cumulative histogram: each value also counts all darker ones</translation>
    </message>
</context>
<context>
    <name>HDRExifDockwidget</name>
    <message>
        <source>GPS-Position auf Karte öffnen</source>
        <translation>Show GPS position on a map</translation>
    </message>
    <message>
        <source>tooltip GPS-Position auf Karte öffnen</source>
        <translation>Opens the position where the picture was taken on a map in the web browser</translation>
    </message>
    <message>
        <source>Comments</source>
        <translation>Comments</translation>
    </message>
    <message>
        <source>Exif - main info</source>
        <translation>Exif - main info</translation>
    </message>
    <message>
        <source>Exif - advanced info</source>
        <translation>Exif - advanced info</translation>
    </message>
    <message>
        <source>Exif GPS</source>
        <translation>Exif GPS</translation>
    </message>
    <message>
        <source>Exif interoperability</source>
        <translation>Exif interoperability</translation>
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
        <translation>%1 Makernote</translation>
    </message>
    <message>
        <source>Keine Exif-Daten</source>
        <translation>No Exif data</translation>
    </message>
</context>
<context>
    <name>HDRExposureGroupBox</name>
    <message>
        <source>tooltip Belichtungsreihenbild</source>
        <translation>The picture: a click shows it in the preview</translation>
    </message>
    <message>
        <source>tooltip Gewichtungsbild</source>
        <translation>The picture's weight map: a click shows it in the preview</translation>
    </message>
    <message>
        <source>Master</source>
        <translation>Master</translation>
    </message>
    <message>
        <source>Synthetisch</source>
        <translation>Synthetic</translation>
    </message>
    <message>
        <source>tooltip Synthetisch checkbox</source>
        <translation>A picture computed from the master picture</translation>
    </message>
    <message>
        <source>Bild entfernen</source>
        <translation>Remove picture</translation>
    </message>
    <message>
        <source>Globales Gewicht</source>
        <translation>Global weight</translation>
    </message>
    <message>
        <source>schwach</source>
        <translation>weak</translation>
    </message>
    <message>
        <source>stark</source>
        <translation>strong</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>tooltip Global weight slider</source>
        <translation>How strongly the picture counts in the result</translation>
    </message>
    <message>
        <source>Belichtungswert</source>
        <translation>Exposure value</translation>
    </message>
    <message>
        <source>dunkel</source>
        <translation>dark</translation>
    </message>
    <message>
        <source>hell</source>
        <translation>bright</translation>
    </message>
    <message>
        <source>tooltip EV slider</source>
        <translation>Exposure of the picture</translation>
    </message>
</context>
<context>
    <name>HDRExposureDockWidget</name>
    <message>
        <source>HDR WeightPresets</source>
        <translation>Weight presets</translation>
    </message>
    <message>
        <source>tooltip HDRWeightPreset Groupbox</source>
        <translation>How the pictures of the series are weighted</translation>
    </message>
    <message>
        <source>HDR WeightPreset custom</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>HDR WeightPreset equal</source>
        <translation>Equal</translation>
    </message>
    <message>
        <source>HDR WeightPreset Luminance</source>
        <translation>By brightness</translation>
    </message>
    <message>
        <source>HDR WeightPreset Congruence</source>
        <translation>By congruence</translation>
    </message>
    <message>
        <source>HDR WeightPreset LuminanceCongruence</source>
        <translation>By brightness and congruence</translation>
    </message>
    <message>
        <source>tooltip Belichtungsreihenbild an/aus</source>
        <translation>Picture of the series: the tick switches it on or off</translation>
    </message>
    <message>
        <source>HDRExposureDockWidget orvane</source>
        <translation>&lt;b&gt;Exposure series&lt;/b&gt;&lt;br&gt;The picture of the series with its thumbnail, weight map, global weight and exposure value. A click on a thumbnail shows it large in the preview.</translation>
    </message>
    <message numerus="yes">
        <source>Belichtungsreihe mit %n Bild(ern)</source>
        <translation>
            <numerusform>Exposure series with %n picture</numerusform>
            <numerusform>Exposure series with %n pictures</numerusform>
        </translation>
    </message>
    <message>
        <source>Belichtungsreihe</source>
        <translation>Exposure series</translation>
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
        <translation>Close</translation>
    </message>
    <message>
        <source>tooltip BenchnarkWindow verlassen</source>
        <translation>Close the benchmark window</translation>
    </message>
</context>
<context>
    <name>Benchmark</name>
    <message>
        <source>Strukturbeleuchtung</source>
        <translation>Surface lighting</translation>
    </message>
    <message>
        <source>Geometrie</source>
        <translation>Geometry</translation>
    </message>
    <message>
        <source>Details extrahieren</source>
        <translation>Extracting details</translation>
    </message>
    <message>
        <source>Leuchten</source>
        <translation>Glow</translation>
    </message>
    <message>
        <source>Skizze</source>
        <translation>Sketch</translation>
    </message>
    <message>
        <source>Benchmark</source>
        <translation>Benchmark</translation>
    </message>
    <message>
        <source>Ihr Ergebnis</source>
        <translation>Your result</translation>
    </message>
    <message>
        <source>Marks</source>
        <translation>Marks</translation>
    </message>
</context>
<context>
    <name>HDRPanoramaView</name>
    <message>
        <source>Panorama Viewer</source>
        <translation>Panorama Viewer</translation>
    </message>
    <message>
        <source>Panorama Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>tooltip Panoramaview reset</source>
        <translation>Resets the view direction, zoom and motion of the panorama view.</translation>
    </message>
    <message>
        <source>tooltip Panoramaview MouseVertikalInvert</source>
        <translation>Inverts the vertical mouse direction when dragging.</translation>
    </message>
    <message>
        <source>tooltip Panoramaview MouseHorizontalInvert</source>
        <translation>Inverts the horizontal mouse direction when dragging.</translation>
    </message>
    <message>
        <source>Panorama Automatic</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>tooltip Panoramaview automatic</source>
        <translation>Lets the camera wander through the panorama by itself.</translation>
    </message>
    <message>
        <source>Panorama Exit</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>tooltip Panoramaview verlassen</source>
        <translation>Closes the panorama viewer.</translation>
    </message>
</context>
<context>
    <name>CSequencePlayer</name>
    <message>
        <source>Sequence Player</source>
        <translation>Sequence Player</translation>
    </message>
    <message>
        <source>tooltip Sequence Player Window Enable Image Blend</source>
        <translation>Cross-fades smoothly between the pictures.</translation>
    </message>
    <message>
        <source>Gewichtung</source>
        <translation>Weighting</translation>
    </message>
    <message>
        <source>tooltip Sequence Player Window Weight Blend</source>
        <translation>Strength with which the weight maps are laid over the picture.</translation>
    </message>
    <message>
        <source>tooltip Sequence Player Window Mode PingPong</source>
        <translation>Plays the sequence back and forth.</translation>
    </message>
    <message>
        <source>tooltip Sequence Player Window Mode Forward</source>
        <translation>Plays the sequence forwards.</translation>
    </message>
    <message>
        <source>tooltip Sequence Player Window Mode Backward</source>
        <translation>Plays the sequence backwards.</translation>
    </message>
    <message>
        <source>tooltip Sequence Player Window Play Pause</source>
        <translation>Starts or pauses playback.</translation>
    </message>
    <message>
        <source>Geschwindigkeit</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>tooltip Sequence Player Window Speed</source>
        <translation>Playback speed of the sequence.</translation>
    </message>
    <message>
        <source>tooltip Sequence Player Window Defaults</source>
        <translation>Resets the player's settings to their defaults.</translation>
    </message>
    <message>
        <source>Schließen</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>tooltip Sequence Player Window Close</source>
        <translation>Closes the sequence player.</translation>
    </message>
</context>
<context>
    <name>ExifValue</name>
    <message>
        <source>(No unit)</source>
        <translation>(No unit)</translation>
    </message>
    <message>
        <source>(Not defined)</source>
        <translation>(Not defined)</translation>
    </message>
    <message>
        <source>(Other)</source>
        <translation>(Other)</translation>
    </message>
    <message>
        <source>Aperture priority</source>
        <translation>Aperture priority</translation>
    </message>
    <message>
        <source>Auto bracket</source>
        <translation>Auto bracket</translation>
    </message>
    <message>
        <source>Auto exposure</source>
        <translation>Auto exposure</translation>
    </message>
    <message>
        <source>Auto white balance</source>
        <translation>Auto white balance</translation>
    </message>
    <message>
        <source>Average</source>
        <translation>Average</translation>
    </message>
    <message>
        <source>Center of pixel array</source>
        <translation>Center of pixel array</translation>
    </message>
    <message>
        <source>Center weighted average</source>
        <translation>Center weighted average</translation>
    </message>
    <message>
        <source>Close view</source>
        <translation>Close view</translation>
    </message>
    <message>
        <source>Cloudy weather</source>
        <translation>Cloudy weather</translation>
    </message>
    <message>
        <source>Color sequential area sensor</source>
        <translation>Color sequential area sensor</translation>
    </message>
    <message>
        <source>Color sequential linear sensor</source>
        <translation>Color sequential linear sensor</translation>
    </message>
    <message>
        <source>Cool white fluorescent (W 3900 - 4500K)</source>
        <translation>Cool white fluorescent (W 3900 - 4500K)</translation>
    </message>
    <message>
        <source>Custom process</source>
        <translation>Custom process</translation>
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
        <translation>Datum point</translation>
    </message>
    <message>
        <source>Day white fluorescent (N 4600 - 5400K)</source>
        <translation>Day white fluorescent (N 4600 - 5400K)</translation>
    </message>
    <message>
        <source>Daylight</source>
        <translation>Daylight</translation>
    </message>
    <message>
        <source>Daylight fluorescent (D 5700 - 7100K)</source>
        <translation>Daylight fluorescent (D 5700 - 7100K)</translation>
    </message>
    <message>
        <source>Distant view</source>
        <translation>Distant view</translation>
    </message>
    <message>
        <source>Fine weather</source>
        <translation>Fine weather</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>Flash</translation>
    </message>
    <message>
        <source>Flash did not fire</source>
        <translation>Flash did not fire</translation>
    </message>
    <message>
        <source>Flash did not fire, auto mode</source>
        <translation>Flash did not fire, auto mode</translation>
    </message>
    <message>
        <source>Flash did not fire, compulsory flash mode</source>
        <translation>Flash did not fire, compulsory flash mode</translation>
    </message>
    <message>
        <source>Flash fired</source>
        <translation>Flash fired</translation>
    </message>
    <message>
        <source>Flash fired, auto mode</source>
        <translation>Flash fired, auto mode</translation>
    </message>
    <message>
        <source>Flash fired, auto mode, red-eye reduction mode</source>
        <translation>Flash fired, auto mode, red-eye reduction mode</translation>
    </message>
    <message>
        <source>Flash fired, auto mode, return light detected</source>
        <translation>Flash fired, auto mode, return light detected</translation>
    </message>
    <message>
        <source>Flash fired, auto mode, return light detected, red-eye reduction mode</source>
        <translation>Flash fired, auto mode, return light detected, red-eye reduction mode</translation>
    </message>
    <message>
        <source>Flash fired, auto mode, return light not detected</source>
        <translation>Flash fired, auto mode, return light not detected</translation>
    </message>
    <message>
        <source>Flash fired, auto mode, return light not detected, red-eye reduction mode</source>
        <translation>Flash fired, auto mode, return light not detected, red-eye reduction mode</translation>
    </message>
    <message>
        <source>Flash fired, compulsory flash mode</source>
        <translation>Flash fired, compulsory flash mode</translation>
    </message>
    <message>
        <source>Flash fired, compulsory flash mode, red-eye reduction mode</source>
        <translation>Flash fired, compulsory flash mode, red-eye reduction mode</translation>
    </message>
    <message>
        <source>Flash fired, compulsory flash mode, red-eye reduction mode, return light detected</source>
        <translation>Flash fired, compulsory flash mode, red-eye reduction mode, return light detected</translation>
    </message>
    <message>
        <source>Flash fired, compulsory flash mode, red-eye reduction mode, return light not detected</source>
        <translation>Flash fired, compulsory flash mode, red-eye reduction mode, return light not detected</translation>
    </message>
    <message>
        <source>Flash fired, compulsory flash mode, return light detected</source>
        <translation>Flash fired, compulsory flash mode, return light detected</translation>
    </message>
    <message>
        <source>Flash fired, compulsory flash mode, return light not detected</source>
        <translation>Flash fired, compulsory flash mode, return light not detected</translation>
    </message>
    <message>
        <source>Flash fired, red-eye reduction mode</source>
        <translation>Flash fired, red-eye reduction mode</translation>
    </message>
    <message>
        <source>Flash fired, red-eye reduction mode, return light detected</source>
        <translation>Flash fired, red-eye reduction mode, return light detected</translation>
    </message>
    <message>
        <source>Flash fired, red-eye reduction mode, return light not detected</source>
        <translation>Flash fired, red-eye reduction mode, return light not detected</translation>
    </message>
    <message>
        <source>Fluorescent</source>
        <translation>Fluorescent</translation>
    </message>
    <message>
        <source>Hard</source>
        <translation>Hard</translation>
    </message>
    <message>
        <source>High gain down</source>
        <translation>High gain down</translation>
    </message>
    <message>
        <source>High gain up</source>
        <translation>High gain up</translation>
    </message>
    <message>
        <source>High saturation</source>
        <translation>High saturation</translation>
    </message>
    <message>
        <source>ISO studio tungsten</source>
        <translation>ISO studio tungsten</translation>
    </message>
    <message>
        <source>Landscape</source>
        <translation>Landscape</translation>
    </message>
    <message>
        <source>Landscape mode</source>
        <translation>Landscape mode</translation>
    </message>
    <message>
        <source>Low gain down</source>
        <translation>Low gain down</translation>
    </message>
    <message>
        <source>Low gain up</source>
        <translation>Low gain up</translation>
    </message>
    <message>
        <source>Low saturation</source>
        <translation>Low saturation</translation>
    </message>
    <message>
        <source>Macro</source>
        <translation>Macro</translation>
    </message>
    <message>
        <source>Manual control</source>
        <translation>Manual control</translation>
    </message>
    <message>
        <source>Manual exposure</source>
        <translation>Manual exposure</translation>
    </message>
    <message>
        <source>Manual white balance</source>
        <translation>Manual white balance</translation>
    </message>
    <message>
        <source>Multi-segment</source>
        <translation>Multi-segment</translation>
    </message>
    <message>
        <source>Multi-spot</source>
        <translation>Multi-spot</translation>
    </message>
    <message>
        <source>Night scene</source>
        <translation>Night scene</translation>
    </message>
    <message>
        <source>No flash function</source>
        <translation>No flash function</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Normal process</source>
        <translation>Normal process</translation>
    </message>
    <message>
        <source>One-chip color area sensor</source>
        <translation>One-chip color area sensor</translation>
    </message>
    <message>
        <source>Partial</source>
        <translation>Partial</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>Portrait</translation>
    </message>
    <message>
        <source>Portrait mode</source>
        <translation>Portrait mode</translation>
    </message>
    <message>
        <source>Program action (high-speed program)</source>
        <translation>Program action (high-speed program)</translation>
    </message>
    <message>
        <source>Program creative (slow program)</source>
        <translation>Program creative (slow program)</translation>
    </message>
    <message>
        <source>Program normal</source>
        <translation>Program normal</translation>
    </message>
    <message>
        <source>Shade</source>
        <translation>Shade</translation>
    </message>
    <message>
        <source>Shutter priority</source>
        <translation>Shutter priority</translation>
    </message>
    <message>
        <source>Soft</source>
        <translation>Soft</translation>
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
        <translation>Standard light A</translation>
    </message>
    <message>
        <source>Standard light B</source>
        <translation>Standard light B</translation>
    </message>
    <message>
        <source>Standard light C</source>
        <translation>Standard light C</translation>
    </message>
    <message>
        <source>Strobe return light detected</source>
        <translation>Strobe return light detected</translation>
    </message>
    <message>
        <source>Strobe return light not detected</source>
        <translation>Strobe return light not detected</translation>
    </message>
    <message>
        <source>Three-chip color area sensor</source>
        <translation>Three-chip color area sensor</translation>
    </message>
    <message>
        <source>Trilinear sensor</source>
        <translation>Trilinear sensor</translation>
    </message>
    <message>
        <source>Tungsten (incandescent light)</source>
        <translation>Tungsten (incandescent light)</translation>
    </message>
    <message>
        <source>Two-chip color area sensor</source>
        <translation>Two-chip color area sensor</translation>
    </message>
    <message>
        <source>Undefined</source>
        <translation>Undefined</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>White fluorescent (WW 3200 - 3700K)</source>
        <translation>White fluorescent (WW 3200 - 3700K)</translation>
    </message>
    <message>
        <source>bottom, left side</source>
        <translation>bottom, left side</translation>
    </message>
    <message>
        <source>bottom, right side</source>
        <translation>bottom, right side</translation>
    </message>
    <message>
        <source>cm</source>
        <translation>cm</translation>
    </message>
    <message>
        <source>inches</source>
        <translation>inches</translation>
    </message>
    <message>
        <source>left side, bottom</source>
        <translation>left side, bottom</translation>
    </message>
    <message>
        <source>left side, top</source>
        <translation>left side, top</translation>
    </message>
    <message>
        <source>right side, bottom</source>
        <translation>right side, bottom</translation>
    </message>
    <message>
        <source>right side, top</source>
        <translation>right side, top</translation>
    </message>
    <message>
        <source>sRGB</source>
        <translation>sRGB</translation>
    </message>
    <message>
        <source>top, left side</source>
        <translation>top, left side</translation>
    </message>
    <message>
        <source>top, right side</source>
        <translation>top, right side</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unknown</translation>
    </message>
</context>
</TS>
