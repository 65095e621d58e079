/*
 * Answers the fitting calls with fixed figures and keeps no state, so starting a fit does not
 * change what the status reports.
 */
#include "screenshots/demo_fsrs_fit_api.h"

namespace mnemara {

std::vector<double> DemoFsrsFitApi::fittedWeights()
{
    // Nineteen weights, shared with the screenshot tour's settings page, so that both show the
    // same fit.
    return {0.61, 1.74, 4.92, 18.3, 6.81, 0.62, 1.71, 0.012, 1.68, 0.14,
            1.11, 1.62, 0.13, 0.33, 1.95, 0.31, 2.6,  0.47,  0.69};
}

QCoro::Task<Json> DemoFsrsFitApi::fsrsFitStatus()
{
    Json fit = Json::object();
    fit["fitted_at"] = "2026-12-14T18:05:00.000Z";
    fit["fitted"] = "all";
    fit["reviews"] = 18'432;
    fit["predictions"] = 11'907;
    fit["log_loss"] = 0.3312;
    fit["rmse_bins"] = 0.0447;
    fit["default_log_loss"] = 0.3521;
    fit["default_rmse_bins"] = 0.0689;
    Json status = Json::object();
    // 188 more than the fit's 18'432, as if reviewing went on after it.
    status["reviews"] = 18'620;
    status["job"] = nullptr;
    status["fsrs_w"] = fittedWeights();
    status["fsrs_fit"] = std::move(fit);
    co_return status;
}

QCoro::Task<Json> DemoFsrsFitApi::startFsrsFit()
{
    co_return Json{{"id", "demo-fit"}, {"status", "running"}, {"progress", 0.4}};
}

} // namespace mnemara
