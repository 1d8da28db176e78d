// The resident memory of the test's own process, as the system counts it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>

#include <cstring>

namespace oktest {

// Resident kilobytes of this process: now (VmRSS) or at most so far, or since the last reset (VmHWM).
inline long residentKilobytes(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// How far the resident memory rose during a stretch of this process: -1 where the system does not let its peak
// be reset.
class ResidentGrowth {
  public:
    ResidentGrowth() {
        QFile clear("/proc/self/clear_refs");
        if (clear.open(QIODevice::WriteOnly) && clear.write("5") == 1) {
            clear.close();
            before_ = residentKilobytes("VmRSS:");
        }
    }
    long kilobytes() const { return before_ < 0 ? -1 : residentKilobytes("VmHWM:") - before_; }

  private:
    long before_ = -1;
};

} // namespace oktest
