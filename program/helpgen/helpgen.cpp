// Writes the program's help documents, one PDF per language, into the folder given as the only argument:
// orvanehelp3_de_DE.pdf and orvanehelp3_en_GB.pdf. Run at build time.
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <cstdio>
#include <vector>

namespace {

// Turns help texts compiled into the program into PDFs, with a Qt painter drawing on a PDF writer.
// The main routine makes the target folder and hands one document at a time to the layout routine,
// which stacks its blocks of text down the page and reports whether the file could be written. The
// first failure ends the run with a non-zero exit code, so a build step can notice it; PDFs
// finished before that stay in the folder.
struct Section {
    const char* heading;
    const char* text;
};

// The locale becomes part of the output file's name and is read as Latin-1, while the title,
// subtitle and section strings are read as UTF-8. Sections are printed in the order they are
// stored.
struct Document {
    const char* locale;
    const char* title;
    const char* subtitle;
    std::vector<Section> sections;
};

// Letters outside ASCII are written as UTF-8 bytes in hex escapes. Such an escape takes in every
// hex digit that follows, so a literal is closed and reopened before a letter from a to f: "\xb6"
// "ffnen" keeps the two f out of the escape. Before a hyphen or a space no break is needed.
const std::vector<Document> kDocuments = {
    {"de_DE",
     "Orvane Kestova \xe2\x80\x93 Hilfe",
     "Kurzanleitung zur Fotobearbeitung",
     {
         {"Bild \xc3\xb6" "ffnen",
          "Mit \"Einzelbild laden...\" \xc3\xb6" "ffnen Sie ein Foto oder eine Kamera-RAW-Datei. Mehrere Aufnahmen "
          "derselben Szene mit verschiedener Belichtung werden zu einer Belichtungsreihe zusammengef\xc3\xbc" "hrt. "
          "Nach dem Laden zeigt die Vorschau das berechnete Ergebnis."},
         {"Arbeitsschritte",
          "Links w\xc3\xa4" "hlen Sie das HDR-Verfahren, daneben die Voreinstellungen. Ein Klick auf eine "
          "Voreinstellung wendet sie auf das Bild an. Im Expertenmodus stellen Sie einzelne Operatoren ein: "
          "Schwarzwei\xc3\x9f-Umwandlung, Filmtypen, Tonemapping und weitere Filter mit Ebenenmodus und Maske."},
         {"Vorschau-Modus",
          "Im Vorschau-Modus rechnet das Programm mit einer verkleinerten Fassung des Bildes und bleibt so auch "
          "bei gro\xc3\x9f" "en Fotos fl\xc3\xbc" "ssig. Beim Speichern fragt es, ob das Bild in voller Gr\xc3\xb6\xc3\x9f" "e neu "
          "berechnet werden soll."},
         {"Speichern, Weitergeben, Drucken",
          "\"Ergebnisbild speichern...\" schreibt das Ergebnis als TIFF, JPEG, PNG oder JPEG 2000; die Endung des "
          "Dateinamens bestimmt das Format. \"Ergebnisbild extern \xc3\xb6" "ffnen\" \xc3\xbc" "bergibt eine TIFF-Kopie an das in den "
          "Einstellungen gew\xc3\xa4" "hlte Bildprogramm. \"Ergebnisbild drucken...\" gibt das Ergebnis seitenf\xc3\xbc" "llend mit "
          "schmalem Rand aus."},
         {"Projekte",
          "Ein Projekt speichert die Belichtungsreihe mit allen Einstellungen. R\xc3\xbc" "ckg\xc3\xa4" "ngig-Punkte "
          "halten Zwischenst\xc3\xa4" "nde fest, zu denen Sie jederzeit zur\xc3\xbc" "ckkehren k\xc3\xb6" "nnen."},
     }},
    {"en_GB",
     "Orvane Kestova \xe2\x80\x93 Help",
     "A short guide to finishing photographs",
     {
         {"Opening a picture",
          "Use \"Load a single picture...\" to open a photograph or a camera RAW file. Several shots of the same scene at "
          "different exposures are merged into one exposure series. Once loaded, the preview shows the "
          "computed result."},
         {"Working steps",
          "On the left you choose the HDR method, next to it the presets. Clicking a preset applies it to the "
          "picture. In expert mode you adjust single operators: black-and-white conversion, film types, tone "
          "mapping and further filters with blend mode and mask."},
         {"Preview mode",
          "In preview mode the program works on a reduced copy of the picture and stays responsive even with "
          "large photographs. When saving, it asks whether the picture should be computed again at full size."},
         {"Saving, sending and printing",
          "\"Save result picture...\" writes the result as TIFF, JPEG, PNG or JPEG 2000; the file name's ending "
          "chooses the format. \"Open result picture in another program\" hands a TIFF copy to the image "
          "editor chosen in the settings. \"Print result picture...\" prints the result as large as the page allows, with a narrow margin."},
         {"Projects",
          "A project stores the exposure series with all its settings. Undo points keep intermediate states "
          "that you can return to at any time."},
     }},
};

// Lays the document out on A4 pages: the title, the subtitle, then each section's heading and text.
bool writeDocument(const Document& doc, const QString& path) {
    QPdfWriter writer(path);
    // Size, resolution and margins are set before the painter starts on the writer, because the
    // first page takes its layout from them. At 150 dpi the 170 mm left between the margins come
    // to about 1004 units of width.
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(150);
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    writer.setTitle(QString::fromUtf8(doc.title));
    writer.setCreator(QStringLiteral("Orvane Kestova"));
    QPainter painter(&writer);
    // The painter does not become active when the writer cannot open its file, for instance in a
    // folder without write permission.
    if (!painter.isActive())
        return false;
    const QRect page = painter.viewport();
    const int width = page.width();
    int y = 0;
    // Places one paragraph at y and moves y below it; y is shared by all calls, so their order is
    // the order on the page.
    const auto block = [&](const QString& text, const QFont& font, int spaceAfter) {
        painter.setFont(font);
        // The height of 100000 only leaves room for measuring; the width alone decides where lines
        // wrap. The font must already be set, as the painter measures with its current one.
        const QRect bounds = painter.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text);
        // A block that does not fit moves whole to the next page: on a page 1500 high, y = 1400
        // and a height of 200 give 1600, so it starts again at 0. The test for y > 0 keeps a block
        // taller than a page from leaving an empty page before it.
        if (y > 0 && y + bounds.height() > page.height()) {
            writer.newPage();
            y = 0;
        }
        painter.drawText(QRect(0, y, width, bounds.height()), Qt::TextWordWrap, text);
        y += bounds.height() + spaceAfter;
    };
    QFont title(QStringLiteral("Sans Serif"), 22, QFont::Bold);
    QFont subtitle(QStringLiteral("Sans Serif"), 13, QFont::Normal, true);
    QFont heading(QStringLiteral("Sans Serif"), 14, QFont::Bold);
    QFont body(QStringLiteral("Sans Serif"), 11);
    // Measured against the writer, so the line height is in the PDF's 150 dpi units, as y is, and
    // not in the screen's.
    const int line = QFontMetrics(body, &writer).height();
    block(QString::fromUtf8(doc.title), title, line / 2);
    block(QString::fromUtf8(doc.subtitle), subtitle, 2 * line);
    for (const Section& section : doc.sections) {
        block(QString::fromUtf8(section.heading), heading, line / 3);
        block(QString::fromUtf8(section.text), body, line);
    }
    // Ending the painter here finishes the document while its result can still be returned.
    return painter.end();
}

} // namespace

int main(int argc, char** argv) {
    // Qt's fonts need an application object, even though no window is opened.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ok_helpgen <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Succeeds also when the folder already exists, so repeated builds pass.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (const Document& doc : kDocuments) {
        const QString path = QDir(folder).filePath(QStringLiteral("orvanehelp3_%1.pdf").arg(QLatin1String(doc.locale)));
        if (!writeDocument(doc, path)) {
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
