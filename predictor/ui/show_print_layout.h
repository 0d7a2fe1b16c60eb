#pragma once

namespace palomir {

class PredictorPrintLayoutIntake;

// Brings the print layout forward (opening it when none is open) and answers its intake
// for toning-profile pages; null when no print layout is registered or it offers none.
PredictorPrintLayoutIntake* showPrintLayoutForPredictor();

}  // namespace palomir
