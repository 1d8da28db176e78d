// Usage statistics: 66 named counters kept in "statistic.ini" in the per-user settings folder, rewritten at
// every change, and an HTML report of them.
#pragma once

#include <QMutex>
#include <QString>

class HDRStatistic {
  public:
    static constexpr int kCounterCount = 66;

    // Stores the folder (ending in "/"), zeroes the counters, loads the file and saves it at once, so that
    // the file exists with the current version keys.
    explicit HDRStatistic(const QString& folder);
    virtual ~HDRStatistic();

    HDRStatistic(const HDRStatistic&) = delete;
    HDRStatistic& operator=(const HDRStatistic&) = delete;

    // Adds the amount to the named counter (the three maximum counters keep the larger value) and rewrites
    // the file, also when the name matches no counter. Safe to call from several threads.
    void add(const QString& key, int amount);

    // Builds the report into the report member and returns it.
    const QString& toHtml();

    void save();
    void load();

    // The counter of that name; 0 for a name that matches no counter.
    int counter(const QString& key) const;

    // The counter names in their fixed order.
    static const char* counterName(int index);

  private:
    void saveLocked();

    QString m_folder;
    QString m_report;
    int m_counters[kCounterCount];
    mutable QMutex m_mutex;
};
