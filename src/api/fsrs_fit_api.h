#pragma once

#include "json/json.h"

#include <QCoroTask>

namespace mnemara {

// The fitting of the user's FSRS weights on the server, as the settings screen uses it.
class FsrsFitApi {
public:
    virtual ~FsrsFitApi() = default;

    // {"reviews": n, "job": {...} or null, "fsrs_w": [...] or null, "fsrs_fit": {...} or null}
    virtual QCoro::Task<Json> fsrsFitStatus() = 0;
    // The job started (or the one already under way): {"id", "status", "progress", ...}.
    virtual QCoro::Task<Json> startFsrsFit() = 0;
};

} // namespace mnemara
