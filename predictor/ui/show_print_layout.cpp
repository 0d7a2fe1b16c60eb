/*
 * Asks the shared print layout handover for the predictor's own intake type.
 */
#include "predictor/ui/show_print_layout.h"

#include "platform/ui/print_layout_handover.h"

namespace palomir {

PredictorPrintLayoutIntake* showPrintLayoutForPredictor() { return showPrintLayout<PredictorPrintLayoutIntake>(); }

}  // namespace palomir
