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
</context>
<context>
    <name>postprocessing</name>
    <message>
        <source>Berechnung abgebrochen</source>
        <translation>Calculation cancelled</translation>
    </message>
</context>
</TS>
