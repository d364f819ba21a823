#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace qn {

// Tells settings sync that one of the synced keys was written here.
class SettingsSyncMark {
public:
    virtual ~SettingsSyncMark() = default;
    virtual QCoro::Task<> mark(QString key) = 0;
};

// Until settings sync exists, the marks are kept in order so that nothing is lost:
// sync takes them as its pending keys when it starts.
class PendingSettingsSyncMark final : public SettingsSyncMark {
public:
    QCoro::Task<> mark(QString key) override;
    const QStringList &pendingKeys() const { return m_pending; }

private:
    QStringList m_pending;
};

} // namespace qn
