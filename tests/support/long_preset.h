#pragma once
// Preset files with more operators than a preset may hold. The preset writer refuses such a stack, so these
// are put together as text, laid out the way the writer lays out an operator.
#include <QByteArray>

namespace oktest {

// Operator groups `first` .. `first + count - 1`, each an active sharpen operator with one slider slot at 0.5
// (the keys the writer writes false or 0 left out, as a reader takes them): ten thousand stay within the
// size bound of a preset file.
inline QByteArray operatorGroupsText(int first, int count) {
    QByteArray text;
    for (int i = first; i < first + count; ++i) {
        text += "[Operator_" + QByteArray::number(i).rightJustified(6, '0') + "]\n";
        text += "Kernel=MP_calcPixelSharpen\nbActive=true\neType=1\nParameter_0\\eType=0\n"
                "Parameter_0\\pfValues\\1\\uiValue=500\nParameter_0\\pfValues\\size=256\n\n";
    }
    return text;
}

// A whole preset file of `count` such operators under the given header keys.
inline QByteArray presetText(const QByteArray& name, const QByteArray& category, int count, quint32 stamp = 1) {
    return "[General]\nTimeStamp=" + QByteArray::number(stamp) + "\nDisplayName=" + name + "\nCategory=" + category +
           "\nVersionMajor=1\nVersionMinor=14\nVersionBuild=2132\nVersionFamily=2\n\n" + operatorGroupsText(0, count);
}

} // namespace oktest
