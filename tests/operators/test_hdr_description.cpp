// The shipped HDR merge-operator description: well-formed with its internal DTD, every kernel it names is in
// the engine's name table, the accepted operators with their parameter layout, and the hidden focus-stacking
// entries. The resource is read as a file, independently of any dock, so hidden entries count too.
#include "engine/mp_kernels.h"

#include <QDomDocument>
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The ":/" prefix makes this a Qt resource path, so the XML must be linked into the test binary;
// no file on disk is consulted.
const char* const kHdrDescription = ":/operators/HDROperators.xml";

// One parse result per test. The elements are handles onto nodes of doc rather than deep copies,
// so both are kept together; operators holds them in document order, accepted and hidden alike.
struct Loaded {
    QDomDocument doc;
    std::vector<QDomElement> operators;
};

// Parses the resource; fails the calling test when it cannot be read or parsed.
void load(Loaded& out) {
    // Results leave through the out parameter because the ASSERT macros need a function returning
    // void. A failed ASSERT only returns from here, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    QFile file(kHdrDescription);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the description is compiled in";
    QString message;
    int line = 0;
    int column = 0;
    ASSERT_TRUE(out.doc.setContent(&file, &message, &line, &column))
        << message.toStdString() << " at line " << line << " column " << column;
    ASSERT_EQ(out.doc.documentElement().tagName(), "operators");
    // Walking elements rather than nodes skips comments and whitespace text. A stray element that
    // is not an operator ends the load at the tag check below.
    for (QDomElement op = out.doc.documentElement().firstChildElement(); !op.isNull();
         op = op.nextSiblingElement()) {
        ASSERT_EQ(op.tagName(), "operator");
        out.operators.push_back(op);
    }
}

// The dock's acceptance rule: visible exactly "1" and a version (0 when not a number) of at most 300.
bool accepted(const QDomElement& op) {
    // The text comparison means a missing attribute or "true" counts as hidden. The version bound
    // is inclusive: "300" passes and "400" does not.
    return op.attribute("visible") == "1" && op.attribute("version").toInt() <= 300;
}

// Returns the child elements in document order without checking their tag. The tests index this
// list by position, which is a different thing from the order attribute.
std::vector<QDomElement> parametersOf(const QDomElement& op) {
    std::vector<QDomElement> out;
    for (QDomElement p = op.firstChildElement(); !p.isNull(); p = p.nextSiblingElement())
        out.push_back(p);
    return out;
}

// Covers the whole list, hidden entries included, since it loops over d.operators without applying
// accepted().
TEST(HdrDescription, IsWellFormedWithItsDtdAndNamesOnlyKernelsOfTheEngine) {
    Loaded d;
    ASSERT_NO_FATAL_FAILURE(load(d));
    ASSERT_FALSE(d.doc.doctype().isNull()) << "the description carries its internal DTD";
    EXPECT_EQ(d.doc.doctype().name(), "operators");
    const QString dtd = d.doc.doctype().internalSubset();
    for (const char* decl : {"<!ELEMENT operators", "<!ELEMENT operator", "<!ELEMENT parameter",
                             "<!ATTLIST operator", "<!ATTLIST parameter"})
        EXPECT_TRUE(dtd.contains(QLatin1String(decl))) << decl;

    // 19 is the 11 accepted operators plus the 8 focus-stacking ones tabulated in the tests below.
    // Adding or removing an operator means changing this number and the matching table.
    ASSERT_EQ(d.operators.size(), 19u);
    QSet<QString> kernels;
    for (const QDomElement& op : d.operators) {
        const QString kernel = op.attribute("kernel");
        // The engine lookup must return an entry for the kernel string; null means the description
        // names something the engine's table lacks.
        EXPECT_NE(MP_FindKernel(kernel.toUtf8().constData()), nullptr) << kernel.toStdString();
        // The set holds the kernels of the operators already visited, so a second use is reported
        // at the later entry.
        EXPECT_FALSE(kernels.contains(kernel)) << "named twice: " << kernel.toStdString();
        kernels.insert(kernel);
        // Every attribute the dock reads is stated, none left to a DTD default.
        for (const char* a : {"visible", "version", "name", "kernel"})
            EXPECT_TRUE(op.hasAttribute(a)) << kernel.toStdString() << " " << a;
        for (const QDomElement& p : parametersOf(op)) {
            EXPECT_EQ(p.tagName(), "parameter");
            for (const char* a : {"visible", "order", "type", "style", "tooltip", "name", "low", "high", "unit",
                                  "min", "max", "default", "grating"})
                EXPECT_TRUE(p.hasAttribute(a)) << kernel.toStdString() << " " << a;
            EXPECT_EQ(p.attribute("type"), "slider");
            EXPECT_EQ(p.attribute("grating"), "1");
        }
    }
}

// One expected accepted operator. Version stays text because it is compared as the literal
// attribute value, not as a number.
struct MergeRow {
    const char* name;
    const char* kernel;
    const char* version;
    // Zero-based: {2} for Durchschnitt means only Entrauschung, the third parameter, is visible
    // and the other four must be "0".
    std::vector<int> sliderSlots;  // document positions that carry a slider
};

TEST(HdrDescription, AcceptedOperatorsAreTheElevenMergeOperatorsInListOrder) {
    const std::vector<MergeRow> table = {
        {"Durchschnitt", "MP_calcPixelHDRaverage", "0", {2}},
        {"Entropie", "MP_calcPixelFastHDRentropy", "0", {2, 3, 4}},
        {"Luminanz Distanz", "MP_calcPixelFastHDRdistance", "0", {1, 2, 3, 4}},
        {"Farbmix", "MP_calcPixelFastHDRrgrbgb", "200", {1, 2, 3, 4}},
        {"Luminanz Entropie", "MP_calcPixelHDRlumentropy", "200", {1, 2, 3, 4}},
        {"Luminanz RGB", "MP_calcPixelHDRlumrgb", "200", {1, 2, 3, 4}},
        {"lineare Luminanz", "MP_calcPixelHDRlinear", "200", {1, 2, 3, 4}},
        {"logarithmische Luminanz", "MP_calcPixelHDRloglinear", "300", {1, 2, 3, 4}},
        {"quadrische Luminanz", "MP_calcPixelHDRquadriclinear", "300", {1, 2, 3, 4}},
        {"Farbsättigung", "MP_calcPixelHDRsatlig", "300", {1, 2, 3, 4}},
        {"absolute Distanz", "MP_calcPixelFastHDRabsdist", "300", {2, 3, 4}},
    };
    Loaded d;
    ASSERT_NO_FATAL_FAILURE(load(d));
    // Filtering keeps document order, so row r can be compared directly with table[r]; reordering
    // operators in the XML fails this test.
    std::vector<QDomElement> rows;
    for (const QDomElement& op : d.operators)
        if (accepted(op))
            rows.push_back(op);
    // Fatal on mismatch, because the loop below indexes rows by the table's size.
    ASSERT_EQ(rows.size(), table.size());

    // Document position: name, order, min, max, unit, default (absolute Distanz smooths from 0).
    struct Param {
        const char* name;
        int order;
        int min;
        int max;
        const char* unit;
        double def;
    };
    // The index is the document position, while the second value is the order attribute. Radius
    // comes first in the file but has order 4, and Entrauschung at position 2 has order 0.
    const Param params[5] = {{"Radius", 4, 0, 100, "%", 0.01},
                             {"Halo-Anpassung", 3, 0, 100, " ", 0.5},
                             {"Entrauschung", 0, 0, 100, "%", 0.0},
                             {"Nacht-Tag", 2, -360, 360, "min", 0.5},
                             {"Glättung", 1, 0, 100, "%", 0.5}};
    for (size_t r = 0; r < table.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        const QDomElement& op = rows[r];
        // The names contain umlauts, so the literals are decoded explicitly as UTF-8 before
        // comparing.
        EXPECT_EQ(op.attribute("name"), QString::fromUtf8(table[r].name));
        EXPECT_EQ(op.attribute("kernel"), table[r].kernel);
        EXPECT_EQ(op.attribute("version"), table[r].version);
        const std::vector<QDomElement> ps = parametersOf(op);
        // Must hold before the loop indexes positions 0 to 4.
        ASSERT_EQ(ps.size(), 5u);
        for (int pos = 0; pos < 5; ++pos) {
            SCOPED_TRACE(params[pos].name);
            const QDomElement& p = ps[size_t(pos)];
            EXPECT_EQ(p.attribute("name"), QString::fromUtf8(params[pos].name));
            EXPECT_EQ(p.attribute("order").toInt(), params[pos].order);
            EXPECT_EQ(p.attribute("min").toInt(), params[pos].min);
            EXPECT_EQ(p.attribute("max").toInt(), params[pos].max);
            EXPECT_EQ(p.attribute("unit"), params[pos].unit);
            // Row 10 is absolute Distanz, the last table entry, and position 4 is Glättung. The
            // index is fixed, so inserting a row ahead of it means adjusting the 10.
            const double def =
                (pos == 4 && r == 10) ? 0.0 : params[pos].def;
            EXPECT_DOUBLE_EQ(p.attribute("default").toDouble(), def);
            // Hidden positions are checked too: for Entropie with {2, 3, 4}, Radius and
            // Halo-Anpassung must state "0".
            const bool slider =
                std::find(table[r].sliderSlots.begin(), table[r].sliderSlots.end(), pos) != table[r].sliderSlots.end();
            EXPECT_EQ(p.attribute("visible"), slider ? "1" : "0");
        }
    }
}

// These entries are looked up by name, so their place among the other operators does not matter
// here.
TEST(HdrDescription, FocusStackingOperatorsAreListedButNeverOffered) {
    struct Focus {
        const char* name;
        const char* kernel;
        double radius;
        // Name expected for the fifth parameter; the two pyramid operators use a different one
        // from the rest.
        const char* smoothing;
    };
    const Focus table[] = {
        {"Focus Stacking MSE", "MP_calcPixelHDRfocusstackmse", 0.5, "Glättung"},
        {"Focus Stacking MCE", "MP_calcPixelHDRfocusstackmce", 0.5, "Glättung"},
        {"Focus Stacking Pyramid MSE", "MP_calcPixelHDRfocusstackpyramidmse", 0.5, "Focus Glättung"},
        {"Focus Stacking Pyramid MCE", "MP_calcPixelHDRfocusstackpyramidmce", 0.5, "Focus Glättung"},
        {"Focus Stacking Lin", "MP_calcPixelHDRfocusstacklin", 0.01, "Glättung"},
        {"Focus Stacking Lum", "MP_calcPixelHDRfocusstacklum", 0.01, "Glättung"},
        {"Focus Stacking RGB", "MP_calcPixelHDRfocusstackrgb", 0.01, "Glättung"},
        {"Focus Stacking Varianz", "MP_calcPixelHDRfocusstackvar", 0.01, "Glättung"},
    };
    Loaded d;
    ASSERT_NO_FATAL_FAILURE(load(d));
    for (const Focus& f : table) {
        SCOPED_TRACE(f.name);
        // Points into d.operators, which is not modified after loading, so the pointer stays valid
        // for the checks below.
        const QDomElement* found = nullptr;
        for (const QDomElement& op : d.operators)
            if (op.attribute("name") == f.name)
                found = &op;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->attribute("kernel"), f.kernel);
        EXPECT_EQ(found->attribute("visible"), "0");
        EXPECT_EQ(found->attribute("version"), "400");
        // Either value alone would be enough to reject the entry: visible is "0", and 400 is above
        // the limit of 300.
        EXPECT_FALSE(accepted(*found));
        const std::vector<QDomElement> ps = parametersOf(*found);
        ASSERT_EQ(ps.size(), 5u);
        const QStringList names = {"Radius", "Halo-Anpassung", "Entrauschung", "Nacht-Tag",
                                   QString::fromUtf8(f.smoothing)};
        // For hidden operators the names are checked at all five positions, but defaults only at
        // 0, 2 and 3; order, range and unit are not compared here.
        for (int pos = 0; pos < 5; ++pos)
            EXPECT_EQ(ps[size_t(pos)].attribute("name"), names[pos]);
        // The kernels read the radius, the gain (Entrauschung) and the threshold (Nacht-Tag).
        EXPECT_DOUBLE_EQ(ps[0].attribute("default").toDouble(), f.radius);
        EXPECT_DOUBLE_EQ(ps[2].attribute("default").toDouble(), 0.0);
        EXPECT_DOUBLE_EQ(ps[3].attribute("default").toDouble(), 0.0);
    }
}

}  // namespace
