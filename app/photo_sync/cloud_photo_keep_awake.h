#pragma once

#include <functional>
#include <qcoro/qcorotask.h>

namespace qn {

class KeepAwakeService;

// Runs the work of the account's photos. This one runs it as it is; the registry puts
// the keep-awake runner in its place at start-up.
class CloudPhotoKeepAwake {
public:
    using Work = std::function<QCoro::Task<bool>()>;
    virtual ~CloudPhotoKeepAwake() = default;
    virtual QCoro::Task<bool> run(Work work);
};

// The work inside a keep-awake activity ("Quillnest: as fotos da conta"), ended also
// when the work fails, whose failure then goes on.
class KeepAwakeCloudPhotoRunner final : public CloudPhotoKeepAwake {
public:
    explicit KeepAwakeCloudPhotoRunner(KeepAwakeService &keepAwake)
        : m_keepAwake(keepAwake) {}
    QCoro::Task<bool> run(Work work) override;

private:
    KeepAwakeService &m_keepAwake;
};

} // namespace qn
