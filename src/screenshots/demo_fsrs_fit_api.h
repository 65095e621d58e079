#pragma once

#include "api/fsrs_fit_api.h"

#include <vector>

namespace mnemara {

// A made-up account server for the screenshot mode's personal scheduling: a long review log
// whose weights were fitted a few days before, with the figures that fit measured.
class DemoFsrsFitApi : public FsrsFitApi {
public:
    // The weights the demo account's fit gave.
    static std::vector<double> fittedWeights();

    QCoro::Task<Json> fsrsFitStatus() override;
    QCoro::Task<Json> startFsrsFit() override;
};

} // namespace mnemara
