#ifndef ORVEL_SNAPSHOTLOCKER_H
#define ORVEL_SNAPSHOTLOCKER_H

#include <QReadWriteLock>

#if defined(__SANITIZE_THREAD__)
#define ORVEL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVEL_TSAN 1
#endif
#endif
#ifdef ORVEL_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace orvel {

// Holds the controller's snapshot lock for one scope. The toolkit's lock is
// invisible to ThreadSanitizer, which would take every guarded copy for a
// race; under it the locker describes the lock.
class SnapshotLocker
{
public:
    enum Mode {
        Read,
        Write
    };

    SnapshotLocker(QReadWriteLock &lock, Mode mode)
        : m_lock(lock)
        , m_mode(mode)
    {
#ifdef ORVEL_TSAN
        __tsan_mutex_pre_lock(&m_lock, flags());
#endif
        if (m_mode == Read)
            m_lock.lockForRead();
        else
            m_lock.lockForWrite();
#ifdef ORVEL_TSAN
        __tsan_mutex_post_lock(&m_lock, flags(), 0);
#endif
    }

    ~SnapshotLocker()
    {
#ifdef ORVEL_TSAN
        __tsan_mutex_pre_unlock(&m_lock, flags());
#endif
        m_lock.unlock();
#ifdef ORVEL_TSAN
        __tsan_mutex_post_unlock(&m_lock, flags());
#endif
    }

private:
    Q_DISABLE_COPY(SnapshotLocker)

#ifdef ORVEL_TSAN
    unsigned flags() const
    {
        return m_mode == Read ? __tsan_mutex_read_lock : 0;
    }
#endif

    QReadWriteLock &m_lock;
    const Mode m_mode;
};

} // namespace orvel

#endif // ORVEL_SNAPSHOTLOCKER_H
