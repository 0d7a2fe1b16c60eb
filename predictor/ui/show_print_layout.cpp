#include "predictor/ui/show_print_layout.h"

#include "platform/ui/print_layout_handover.h"
#include "platform/ui/screen.h"
#include "platform/ui/window_opener.h"

namespace palomir {

PredictorPrintLayoutIntake* showPrintLayoutForPredictor() {
    Screen* screen = WindowOpener::shared().showOrCreate("PrintLayoutScene", "SheetLayoutViewController",
                                                         "SheetLayoutViewController");
    return dynamic_cast<PredictorPrintLayoutIntake*>(screen);
}

}  // namespace palomir
