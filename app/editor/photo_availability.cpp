/*
 * Decides whether a photo can be read from disk and, if not, follows its download. setPhoto
 * switches to another photo through setUp; later signals of the notifier reach
 * onAvailabilityChanged, and both paths emit changed so that views read the state again. The file
 * check is a snapshot, taken in setUp and again when the download reports ready.
 */
#include "app/editor/photo_availability.h"

#include <QFileInfo>

namespace qn {

namespace {

bool isFileHere(const std::optional<QString> &file) {
    if (!file)
        return false;
    const QFileInfo info(*file);
    return info.exists() && info.isFile();
}

} // namespace

PhotoAvailabilityGate::PhotoAvailabilityGate(PhotoDownloads *downloads, QObject *parent)
    : QObject(parent)
    , m_downloads(downloads) {}

void PhotoAvailabilityGate::setPhoto(const QString &uid, std::optional<QString> file) {
    // m_set lets the first call through even with an empty uid and no file, which equal the
    // initial members.
    if (m_set && uid == m_uid && file == m_file)
        return;
    m_set = true;
    m_uid = uid;
    m_file = std::move(file);
    setUp();
    emit changed();
}

std::optional<BlobAvailability> PhotoAvailabilityGate::availability() const {
    if (m_fileExists)
        return BlobAvailability::ready;
    if (!m_notifier)
        return std::nullopt;
    return m_notifier->value();
}

void PhotoAvailabilityGate::setUp() {
    disconnect(m_connection);
    m_notifier.reset();
    m_fileExists = isFileHere(m_file);
    if (m_fileExists || !m_file || !m_downloads)
        return;
    m_notifier = m_downloads->availabilityOf(m_uid);
    // Connected before the download is asked for, so a change made during ensureDownload is not
    // missed.
    if (m_notifier)
        m_connection = connect(m_notifier.get(), &BlobAvailabilityNotifier::changed, this,
                               &PhotoAvailabilityGate::onAvailabilityChanged);
    m_downloads->ensureDownload(m_uid);
}

void PhotoAvailabilityGate::onAvailabilityChanged() {
    if (m_notifier && m_notifier->value() == BlobAvailability::ready)
        m_fileExists = isFileHere(m_file);
    emit changed();
}

} // namespace qn
