// The stack itself: setters, names, layer flags and the preset file.
#include "pipeline/CPostProcessing.h"

#include "engine/mp_catalogue.h"
#include "engine/mp_console.h"
#include "engine/image/mp_load.h"
#include "model/project/ProjectFiles.h"
#include "model/services/FolderHandle.h"
#include "model/services/StagedFile.h"
#include "pipeline/OutputFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

IPostProcessingDockSettings* g_dockSettings = nullptr;

// A value as the preset file stores it: value x 1000 truncated toward zero. Non-negative values give the
// unsigned integer; a negative one (no control makes one) keeps its sign. Values outside the 32-bit range
// are held at its ends; a value that is not a number gives 0.
qint64 encodeValue(float value) {
    if (!std::isfinite(value))
        return value > 0 ? qint64(std::numeric_limits<quint32>::max())
                         : (value < 0 ? qint64(std::numeric_limits<qint32>::min()) : 0);
    const float scaled = value * 1000.0f;
    if (scaled >= 4294967295.0f)
        return qint64(std::numeric_limits<quint32>::max());
    if (scaled <= -2147483648.0f)
        return qint64(std::numeric_limits<qint32>::min());
    return qint64(scaled); // finite and in range: truncation toward zero
}

// The reverse; an entry that is no integer of that range reads 0.
float decodeValue(const QVariant& entry) {
    bool ok = false;
    const qlonglong n = entry.toString().trimmed().toLongLong(&ok);
    if (!ok || n > qlonglong(std::numeric_limits<quint32>::max()) || n < qlonglong(std::numeric_limits<qint32>::min()))
        return 0.0f;
    return float(n) * 0.001f;
}

int readInt(const QSettings& s, const QString& key) {
    bool ok = false;
    const int v = s.value(key).toString().trimmed().toInt(&ok);
    return ok ? v : 0;
}

bool readBool(const QSettings& s, const QString& key) {
    const QVariant v = s.value(key);
    return v.isValid() && v.toBool();
}

// Kernels of the engine that belong to the image model or to the pipeline's own steps, not to the
// post-processing operators a preset may name: run from a stack they black out the picture or write
// weights into it. Names without the "MP_calcPixel" prefix.
bool isInternalKernel(const QString& kernel) {
    static const char* const kInternal[] = {
        "CombinedPrePass", "SyntheticExposePicture", "ReExposePicture", "bwpoint", "TMintense",
        "SubSharpen",      "SubDeNoiseAverage",      "ColorSpaceConversion", "Superquadric"};
    const QString prefix = QStringLiteral("MP_calcPixel");
    if (!kernel.startsWith(prefix))
        return false;
    const QString name = kernel.mid(prefix.size());
    for (const char* internal : kInternal)
        if (name == QLatin1String(internal))
            return true;
    // The weight and fusion kernels of the HDR operator dock.
    return name.startsWith(QLatin1String("HDR")) || name.startsWith(QLatin1String("FastHDR"));
}

bool isCatalogueKernel(const QString& kernel) {
    const QByteArray name = kernel.toLatin1();
    for (int i = 0; i < MP_GetCatalogueSize(); ++i)
        if (const char* known = MP_GetCatalogueName(i); known && name == known)
            return true;
    return false;
}

float clampTo(float v, float low, float high) {
    return std::isfinite(v) ? std::min(std::max(v, low), high) : low;
}

// Slot values of an operator of the catalogue held to what the dock's controls can set: a slider's
// position to 0..1, a layer slot's blend mode to 0..31 and its opacity to 0..100. Curves, positions,
// colours and masks keep their values.
void clampToControls(SOperator& op) {
    const QByteArray kernel = op.Kernel.toLatin1();
    const int geometry = MP_GetGeometrySlot(kernel.constData());
    const int spline = MP_GetSplineSlot(kernel.constData());
    for (int j = 0; j < int(op.parameters.size()); ++j) {
        SParameter& slot = op.parameters[size_t(j)];
        if (j == geometry || slot.eType == 6)
            continue;
        if (slot.eType == 5 || (geometry > 0 && j == geometry - 1)) {
            slot.pfValues[0] = clampTo(slot.pfValues[0], 0.0f, 31.0f);
            slot.pfValues[1] = clampTo(slot.pfValues[1], 0.0f, 100.0f);
        } else if (slot.eType == 0 && j != spline) {
            slot.pfValues[0] = clampTo(slot.pfValues[0], 0.0f, 1.0f);
        }
    }
}

// The file's text without the sections that repeat an earlier one (the first stands); `repeated` names
// the dropped ones. The text is returned unchanged when nothing repeats.
QByteArray withoutRepeatedSections(const QByteArray& text, QStringList& repeated) {
    QSet<QByteArray> seen;
    QByteArray out;
    bool dropping = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            const QByteArray section = line.mid(1, line.size() - 2).trimmed();
            dropping = seen.contains(section);
            if (dropping)
                repeated << QString::fromUtf8(section);
            seen.insert(section);
        }
        if (!dropping)
            out += rawLine + '\n';
    }
    return repeated.isEmpty() ? text : out;
}

} // namespace

quint32 operatorId(const QString& kernel) {
    return quint32(qHash(kernel, 0));
}

IPostProcessingDockSettings* IPostProcessingDockSettings::current() {
    return g_dockSettings;
}

IPostProcessingDockSettings* IPostProcessingDockSettings::install(IPostProcessingDockSettings* settings) {
    IPostProcessingDockSettings* previous = g_dockSettings;
    g_dockSettings = settings;
    return previous;
}

CPostProcessing::CPostProcessing() = default;
CPostProcessing::~CPostProcessing() = default;

void CPostProcessing::setStructureDetection(int type, float v0, float v1, float v2, float v3, float v4, bool flag,
                                            int c0, int c1, int c2, int c3) {
    m_structureType = type;
    m_structureValues[0] = v0;
    m_structureValues[1] = v1;
    m_structureValues[2] = v2;
    m_structureValues[3] = v3;
    m_structureValues[4] = v4;
    m_structureFlag = flag;
    m_structureColors[0] = c0;
    m_structureColors[1] = c1;
    m_structureColors[2] = c2;
    m_structureColors[3] = c3;
}

QString CPostProcessing::displayName() const {
    if (m_category == QLatin1String("user"))
        return m_name;
    const QByteArray source = m_name.toUtf8();
    return QCoreApplication::translate("PPPreset", source.constData());
}

QString CPostProcessing::fullDisplayName() const {
    if (m_category.isEmpty())
        return displayName();
    const QByteArray source = m_category.toUtf8();
    const QString category = QCoreApplication::translate("PPPresetCategory", source.constData());
    const QString name = displayName();
    // A name that already says its category stands alone, so that the title does not say it twice.
    if (name.contains(category, Qt::CaseInsensitive))
        return name;
    return category + QLatin1Char(' ') + name;
}

int CPostProcessing::operatorFlags(int i) const {
    if (i < 0 || i >= int(m_operators.size()))
        return 4;
    const SOperator& op = m_operators[size_t(i)];
    if (op.parameters.empty())
        return 4;
    int result = 4;
    for (const SParameter& slot : op.parameters) {
        if (slot.eType == 5) {
            const float mode = slot.pfValues[0];
            result = !std::isfinite(mode) || std::trunc(mode) != 0.0f ? 1 : 0;
        } else if (slot.eType == 6) {
            for (int k = 0; k < MP_MAX_GEOMETRYSETS; ++k) {
                if (slot.pfValues[8 * k] != 0.0f) {
                    result += 2;
                    break;
                }
            }
        }
    }
    return result;
}

// --- preset file ------------------------------------------------------------------------------------------

bool CPostProcessing::isReadablePresetFile(const QString& path) {
    if (path.isEmpty() || !MP_IsPlainFile(QFile::encodeName(path).constData()))
        return false;
    return QFileInfo(path).size() <= kMaxPresetFileSize;
}

namespace {

// The number of operators load() takes from the settings (numbered from 0 without gaps), counted to one
// beyond the bound at most.
int boundedOperatorCount(const QSettings& s) {
    const QStringList groupList = s.childGroups();
    const QSet<QString> groups(groupList.begin(), groupList.end());
    int count = 0;
    while (count <= CPostProcessing::kMaxPresetOperators && groups.contains(QString::asprintf("Operator_%06i", count)))
        ++count;
    return count;
}

QString tooLargeProblem() {
    return QStringLiteral("no preset file (not a regular file, or larger than %1 bytes)")
        .arg(CPostProcessing::kMaxPresetFileSize);
}

QString tooManyOperatorsProblem() {
    return QStringLiteral("no preset file (more than %1 operators)").arg(CPostProcessing::kMaxPresetOperators);
}

} // namespace

bool CPostProcessing::readPresetFile(const QString& path, QByteArray* out, bool* missing) {
    if (missing)
        *missing = false;
    if (path.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (missing)
            *missing = errno == ENOENT;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxPresetFileSize) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return FolderHandle::readOpened(fd, st.st_size, kMaxPresetFileSize, out);
}

QString CPostProcessing::presetFileProblem(const QString& path) {
    QByteArray text;
    if (!readPresetFile(path, &text))
        return tooLargeProblem();
    return presetTextProblem(text);
}

QString CPostProcessing::presetTextProblem(const QByteArray& text) {
    if (text.size() > kMaxPresetFileSize)
        return tooLargeProblem();
    // The settings class reads by name: it gets a copy in the program's private working folder.
    PrivateCopy copy;
    if (!copy.open(text))
        return QStringLiteral("the preset cannot be examined: no private copy can be made");
    if (boundedOperatorCount(QSettings(copy.path(), QSettings::IniFormat)) > kMaxPresetOperators)
        return tooManyOperatorsProblem();
    return QString();
}

bool CPostProcessing::load() {
    m_lastError.clear();
    // The file is read once, by descriptor; the settings class then reads a private copy of those bytes.
    QByteArray text;
    bool missing = false;
    if (!readPresetFile(m_filePath, &text, &missing)) {
        if (missing) {
            if (!m_bAppendOnLoad) {
                m_operators.clear();
                m_timeStamp = 0;
                m_name.clear();
                m_category.clear();
            }
            return true;
        }
        m_lastError = QStringLiteral("%1: no preset file (not a regular file, or larger than %2 bytes)")
                          .arg(QDir::toNativeSeparators(m_filePath))
                          .arg(kMaxPresetFileSize);
        MP_Console("%s\n", m_lastError.toLocal8Bit().constData());
        return false;
    }
    // A section that appears twice would be merged by the settings class; the first one stands.
    QStringList repeated;
    const QByteArray kept = withoutRepeatedSections(text, repeated);
    if (!repeated.isEmpty())
        MP_Console("%s: the section [%s] appears more than once; the first one is used\n",
                   QFileInfo(m_filePath).fileName().toLocal8Bit().constData(),
                   repeated.join(QStringLiteral("], [")).toLocal8Bit().constData());
    PrivateCopy copy;
    if (!copy.open(kept)) {
        m_lastError = QStringLiteral("%1: the preset file cannot be read").arg(QDir::toNativeSeparators(m_filePath));
        MP_Console("%s\n", m_lastError.toLocal8Bit().constData());
        return false;
    }
    QSettings s(copy.path(), QSettings::IniFormat);
    if (s.status() != QSettings::NoError) {
        m_lastError = QStringLiteral("%1: the preset file cannot be read").arg(QDir::toNativeSeparators(m_filePath));
        MP_Console("%s\n", m_lastError.toLocal8Bit().constData());
        return false;
    }

    // A file beyond the operator bound is no preset: the stack stays as it was.
    if (boundedOperatorCount(s) > kMaxPresetOperators) {
        m_lastError = QDir::toNativeSeparators(m_filePath) + QStringLiteral(": ") + tooManyOperatorsProblem();
        MP_Console("%s\n", m_lastError.toLocal8Bit().constData());
        return false;
    }

    if (!m_bAppendOnLoad) {
        m_operators.clear();
        bool ok = false;
        const qlonglong stamp = s.value(QStringLiteral("TimeStamp")).toString().trimmed().toLongLong(&ok);
        m_timeStamp = ok && stamp >= 0 && stamp <= qlonglong(std::numeric_limits<quint32>::max()) ? quint32(stamp) : 0;
        m_name = s.value(QStringLiteral("DisplayName")).toString();
        m_category = s.value(QStringLiteral("Category")).toString();
    }

    // Operators are numbered from 0 without gaps; the first missing number ends the list.
    QStringList refused;
    const QStringList groupList = s.childGroups();
    const QSet<QString> groups(groupList.begin(), groupList.end());
    for (int i = 0;; ++i) {
        const QString group = QString::asprintf("Operator_%06i", i);
        if (!groups.contains(group))
            break;
        SOperator op;
        op.bActive = false; // a group without "bActive" gives an inactive operator
        s.beginGroup(group);
        op.Kernel = s.value(QStringLiteral("Kernel")).toString();
        op.id = operatorId(op.Kernel);
        op.eType = readInt(s, QStringLiteral("eType"));
        op.iprecalcSmooth = readInt(s, QStringLiteral("iprecalcSmooth"));
        op.bActive = readBool(s, QStringLiteral("bActive"));
        op.bReadBWPoint = readBool(s, QStringLiteral("bReadBWPoint"));
        op.bCalcBW = readBool(s, QStringLiteral("bCalcBW"));
        op.bCalcGradation = readBool(s, QStringLiteral("bCalcGradation"));

        // At most MP_MAX_PARAMETER slots, numbered from 0 without gaps; further groups are ignored.
        const QStringList slotList = s.childGroups();
        const QSet<QString> slotGroups(slotList.begin(), slotList.end());
        for (int j = 0; j < MP_MAX_PARAMETER; ++j) {
            const QString slotGroup = QStringLiteral("Parameter_%1").arg(j);
            if (!slotGroups.contains(slotGroup))
                break;
            SParameter slot;
            s.beginGroup(slotGroup);
            slot.eType = readInt(s, QStringLiteral("eType"));
            const int size = s.beginReadArray(QStringLiteral("pfValues"));
            const int count = qBound(0, size, MP_MAX_PARAMETERSETS);
            for (int k = 0; k < count; ++k) {
                s.setArrayIndex(k);
                const QVariant entry = s.value(QStringLiteral("uiValue"));
                slot.pfValues[k] = entry.isValid() ? decodeValue(entry) : 0.0f;
            }
            s.endArray();
            s.endGroup();
            op.parameters.push_back(slot);
        }
        if (slotGroups.size() > MP_MAX_PARAMETER && slotGroups.contains(QStringLiteral("Parameter_10")))
            MP_Console("%s: %s has more than %d parameter slots; the rest is ignored\n",
                       QFileInfo(m_filePath).fileName().toLocal8Bit().constData(), group.toLatin1().constData(),
                       MP_MAX_PARAMETER);
        s.endGroup();
        // Kernels that are no post-processing operator are refused; names the catalogue does not know stay
        // as they are (a later version's operator survives a re-save; processing passes over it).
        if (isCatalogueKernel(op.Kernel) && isInternalKernel(op.Kernel)) {
            refused << op.Kernel;
            continue;
        }
        if (isCatalogueKernel(op.Kernel))
            clampToControls(op);
        m_operators.push_back(op);
    }
    if (!refused.isEmpty())
        MP_Console("%s: kernels that are no post-processing operators are skipped: %s\n",
                   QFileInfo(m_filePath).fileName().toLocal8Bit().constData(),
                   refused.join(QStringLiteral(", ")).toLocal8Bit().constData());
    return true;
}

bool CPostProcessing::loadFrom(const QString& path) {
    const QString previous = m_filePath;
    m_filePath = path;
    m_bAppendOnLoad = true;
    const bool ok = load();
    m_bAppendOnLoad = false;
    m_filePath = previous;
    return ok;
}

bool CPostProcessing::save() {
    return saveAs(m_filePath);
}

bool CPostProcessing::saveAs(const QString& path) {
    m_lastError.clear();
    const auto fail = [&](const char* what) {
        m_lastError = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), QLatin1String(what));
        MP_Console("%s\n", m_lastError.toLocal8Bit().constData());
        return false;
    };
    if (path.isEmpty())
        return fail("no preset file name");
    // No reader would take the file: it is not written.
    if (isBeyondOperatorBound()) {
        m_lastError = QStringLiteral("%1: not written, %2 operators are more than a preset may hold (%3)")
                          .arg(QDir::toNativeSeparators(path))
                          .arg(m_operators.size())
                          .arg(kMaxPresetOperators);
        MP_Console("%s\n", m_lastError.toLocal8Bit().constData());
        return false;
    }
    // The settings class writes by name: it writes a private copy, whose bytes then reach the target
    // through the staged writer.
    PrivateCopy copy;
    if (!copy.open())
        return fail("the preset file cannot be created");
    {
        QSettings s(copy.path(), QSettings::IniFormat);
        s.clear();
        s.setValue(QStringLiteral("TimeStamp"), uint(m_timeStamp));
        s.setValue(QStringLiteral("DisplayName"), m_name);
        s.setValue(QStringLiteral("Category"), m_category);
        s.setValue(QStringLiteral("VersionMajor"), 1);
        s.setValue(QStringLiteral("VersionMinor"), 14);
        s.setValue(QStringLiteral("VersionBuild"), 2132);
        s.setValue(QStringLiteral("VersionFamily"), 2);
        for (size_t i = 0; i < m_operators.size(); ++i) {
            const SOperator& op = m_operators[i];
            s.beginGroup(QString::asprintf("Operator_%06i", int(i)));
            s.setValue(QStringLiteral("Kernel"), op.Kernel);
            s.setValue(QStringLiteral("eType"), op.eType);
            s.setValue(QStringLiteral("bActive"), op.bActive);
            s.setValue(QStringLiteral("iprecalcSmooth"), op.iprecalcSmooth);
            s.setValue(QStringLiteral("bReadBWPoint"), op.bReadBWPoint);
            s.setValue(QStringLiteral("bCalcBW"), op.bCalcBW);
            s.setValue(QStringLiteral("bCalcGradation"), op.bCalcGradation);
            const size_t slotCount = std::min(op.parameters.size(), size_t(MP_MAX_PARAMETER));
            for (size_t j = 0; j < slotCount; ++j) {
                const SParameter& slot = op.parameters[j];
                s.beginGroup(QStringLiteral("Parameter_%1").arg(j));
                s.setValue(QStringLiteral("eType"), slot.eType);
                s.beginWriteArray(QStringLiteral("pfValues"), MP_MAX_PARAMETERSETS);
                for (int k = 0; k < MP_MAX_PARAMETERSETS; ++k) {
                    const qint64 stored = encodeValue(slot.pfValues[k]);
                    if (stored == 0)
                        continue;
                    s.setArrayIndex(k);
                    if (stored >= 0)
                        s.setValue(QStringLiteral("uiValue"), uint(stored));
                    else
                        s.setValue(QStringLiteral("uiValue"), int(stored));
                }
                s.endArray();
                s.endGroup();
            }
            s.endGroup();
        }
        s.sync();
        if (s.status() != QSettings::NoError)
            return fail("the preset file cannot be written");
    }
    QByteArray text;
    if (!copy.read(&text))
        return fail("the preset file cannot be written");
    StagedFile file(path);
    if (!file.isOpen())
        return fail("the preset file cannot be created");
    if (!file.write(text.constData(), text.size()) || !file.finish())
        return fail("the preset file cannot be written");
    if (!file.commit())
        return fail("the preset file cannot be replaced");
    return true;
}
