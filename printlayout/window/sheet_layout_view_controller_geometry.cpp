// Typed position, size, scale and resolution of the selection, its margins and trim marks,
// and the correction domain of its profiles.

// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include <QCheckBox>
#include <QLineEdit>

#include "linearization/correction_domain.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/segmented_control.h"
#include "printlayout/window/selection_measures.h"
#include "printlayout/window/sheet_layout_view_controller.h"
#include "printlayout/window/typed_geometry.h"

namespace palomir {

namespace {

// Points per shown unit.
double unitLength(const SheetView& sheet) { return sheet.units() == SheetUnits::metric ? 72.0 / 2.54 : 72.0; }

// One bit per edge, so edges can be combined in an int; allEdges is 1 + 2 + 4 + 8 = 15.
enum Edge { top = 1, left = 2, bottom = 4, right = 8, allEdges = 15 };

// Writes the same length to each edge whose bit is set and leaves the others alone: edges 5 (top 1
// + bottom 4) would change top and bottom but keep left and right.
void setEdges(MarginInsets& margins, int edges, double points) {
    if (edges & top) margins.top = points;
    if (edges & left) margins.left = points;
    if (edges & bottom) margins.bottom = points;
    if (edges & right) margins.right = points;
}

// The edges of the selection's margins, or of the sheet's default margins with nothing
// selected; one undo step for a selection.
void setSelectionMargins(SheetView& sheet, int edges, double points) {
    const std::vector<std::size_t> selected = sheet.selectedIndices();
    if (selected.empty()) {
        sheet.modifyDocument([&](SheetDocument& d) { setEdges(d.layout.defaultMargins, edges, points); });
    } else {
        // The whole image list is copied, changed at the selected indices and handed back in a
        // single call, so unselected images go back unchanged.
        std::vector<PlacedImage> images = sheet.document().images;
        for (std::size_t index : selected) setEdges(images[index].margins, edges, points);
        sheet.replaceImages(std::move(images), "Change Margins");
    }
    sheet.setNeedsDisplay();
}

// Segment 1 is the crosshair and 2 the line; any other number, including the -1 shown for a mixed
// selection, gives none. Keep this the inverse of segmentOf, or the control will show a different
// style from the one it sets.
TrimMarkStyle markStyle(int segment) {
    return segment == 1 ? TrimMarkStyle::crosshair : segment == 2 ? TrimMarkStyle::line : TrimMarkStyle::none;
}

int segmentOf(TrimMarkStyle style) {
    switch (style) {
    case TrimMarkStyle::none: return 0;
    case TrimMarkStyle::crosshair: return 1;
    case TrimMarkStyle::line: return 2;
    }
    // Reached only by a value outside the three enumerators; it is shown as no marks.
    return 0;
}

}  // namespace

void SheetLayoutViewController::connectGeometryControls() {
    for (QLineEdit* field : {widthField_, heightField_, scaleField_, ppiField_, topField_, rightField_, leftField_,
                             bottomField_, marginTopField_, marginLeftField_, marginBottomField_, marginRightField_}) {
        if (!field) continue;
        // Decided once while connecting and captured by the handler, so the field pointers must be
        // set before this method runs.
        const bool margin = field == marginTopField_ || field == marginLeftField_ || field == marginBottomField_ ||
                            field == marginRightField_;
        connect(field, &QLineEdit::editingFinished, this, [this, field, margin] {
            // Qt emits editingFinished on Return and again when focus leaves, typed or not. The
            // modified flag is set by typing and cleared by setText, so tabbing through a field
            // does not write its shown value back to the images. Clearing it before the handler
            // runs keeps one edit from being applied twice.
            if (!field->isModified()) return;
            field->setModified(false);
            if (margin) {
                marginFieldChanged(field);
            } else {
                positionFieldChanged(field);
            }
        });
    }
    if (equalMarginsCheckbox_)
        connect(equalMarginsCheckbox_, &QCheckBox::clicked, this, [this](bool on) { equalMarginsChanged(on); });
    if (markStyleControl_)
        connect(markStyleControl_, &SegmentedControl::selectionChanged, this,
                [this](int segment) { markStyleChanged(segment); });
    if (correctionDomainControl_)
        connect(correctionDomainControl_, &SegmentedControl::selectionChanged, this,
                [this](int segment) { didChangeCorrectionDomain(segment); });
}

// Applies one typed number to every selected image: the field is matched to a TypedField,
// typedFrame works out a new frame per image, and the changed list is committed once. With nothing
// selected, or text that gives no number, the sheet stays untouched.
void SheetLayoutViewController::positionFieldChanged(QLineEdit* field) {
    const std::vector<std::size_t> selected = sheetView_->selectedIndices();
    if (selected.empty() || !field) return;
    const std::optional<double> v = typedFieldNumber(fromQString(field->text()));
    if (!v) return;
    const std::pair<QLineEdit*, TypedField> kinds[] = {
        {leftField_, TypedField::left},     {rightField_, TypedField::right}, {topField_, TypedField::top},
        {bottomField_, TypedField::bottom}, {widthField_, TypedField::width}, {heightField_, TypedField::height},
        {scaleField_, TypedField::scale},   {ppiField_, TypedField::ppi}};
    const auto kind = std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& k) { return k.first == field; });
    if (kind == std::end(kinds)) return;
    // Affects the undo name only: the four position fields move an image, while width, height,
    // scale and ppi resize it.
    const bool moves = kind->second == TypedField::left || kind->second == TypedField::right ||
                       kind->second == TypedField::top || kind->second == TypedField::bottom;

    std::vector<PlacedImage> images = sheetView_->document().images;
    const SizeD paper = sheetView_->document().layout.paperSize;
    const double unit = unitLength(*sheetView_);
    bool changed = false;
    for (std::size_t index : selected) {
        PlacedImage& image = images[index];
        // Each frame is worked out from that image's own current state, so one typed value can
        // give different frames. An image for which typedFrame returns nothing keeps its old frame
        // while the others still change.
        if (auto frame = typedFrame(kind->second, *v, unit, image, cache_->lookup(image.sourceURL.path()), paper)) {
            image.frame = *frame;
            changed = true;
        }
    }
    // With no new frame at all, no undo step is recorded.
    if (!changed) return;
    std::string name = moves ? "Move Image" : "Resize Image";
    // Counts the selected images, not the changed ones: two selected give "Move Images" even if
    // one kept its frame.
    if (selected.size() > 1) name += "s";
    sheetView_->replaceImages(std::move(images), name);
    sheetView_->setNeedsDisplay();
    refreshSelectionFields();
}

// Unlike the position fields, a margin field also works with nothing selected, because
// setSelectionMargins then edits the sheet's defaults.
void SheetLayoutViewController::marginFieldChanged(QLineEdit* field) {
    if (!field) return;
    const std::optional<double> v = typedFieldNumber(fromQString(field->text()));
    if (!v) return;
    int edges = 0;
    // With equal margins ticked, it no longer matters which field was typed in: the value goes to
    // all four edges.
    if (equalMarginsCheckbox_ && equalMarginsCheckbox_->isChecked()) {
        edges = allEdges;
    } else if (field == marginTopField_) {
        edges = top;
    } else if (field == marginLeftField_) {
        edges = left;
    } else if (field == marginBottomField_) {
        edges = bottom;
    } else if (field == marginRightField_) {
        edges = right;
    } else {
        return;
    }
    const std::optional<double> points = typedMarginPoints(*v, unitLength(*sheetView_));
    if (!points) return;
    // Kept in points, so it survives a change of shown units, and used by equalMarginsChanged when
    // the box is ticked later.
    lastEditedMarginPoints_ = *points;
    setSelectionMargins(*sheetView_, edges, *points);
    refreshMarginAndMarkFields();
}

// Ticking the box spreads one length over all four edges; unticking leaves the margins as they
// are. The last typed margin comes first, then the anchor image's top margin, then the sheet's
// default top margin. After 36 points typed for the left edge, ticking gives 36 on every edge,
// whatever the top was.
void SheetLayoutViewController::equalMarginsChanged(bool on) {
    if (!on) return;
    const SheetDocument& document = sheetView_->document();
    double points = document.layout.defaultMargins.top;
    if (lastEditedMarginPoints_) {
        points = *lastEditedMarginPoints_;
    } else if (const auto& anchor = sheetView_->anchorID()) {
        for (const PlacedImage& image : document.images)
            if (image.id == *anchor) points = image.margins.top;
    }
    setSelectionMargins(*sheetView_, allEdges, points);
    refreshMarginAndMarkFields();
}

void SheetLayoutViewController::markStyleChanged(int segment) {
    const TrimMarkStyle style = markStyle(segment);
    const std::vector<std::size_t> selected = sheetView_->selectedIndices();
    // As with margins, an empty selection changes the sheet's default and a selection changes its
    // images.
    if (selected.empty()) {
        sheetView_->modifyDocument([&](SheetDocument& d) { d.layout.defaultMarkStyle = style; });
    } else {
        std::vector<PlacedImage> images = sheetView_->document().images;
        for (std::size_t index : selected) images[index].markStyle = style;
        sheetView_->replaceImages(std::move(images), "Change Trim Marks");
    }
    sheetView_->setNeedsDisplay();
    refreshStatusLine();
}

void SheetLayoutViewController::didChangeCorrectionDomain(int segment) {
    // Segment 0 means positive and any other number negative.
    const CorrectionDomain domain = segment == 0 ? CorrectionDomain::positive : CorrectionDomain::negative;
    auto remembered = [domain](TileProfile& profile) {
        // The file remembers the choice for its next opening before the sheet takes it.
        if (profile.sourceURL) CorrectionDomainMemory::remember(domain, profile.sourceURL->path());
        profile.curveDomain = domain;
    };
    const std::vector<std::size_t> selected = sheetView_->selectedIndices();
    // With nothing selected the choice goes to the default profile, if the sheet has one. With a
    // selection only the images' own profiles change: an image without one is skipped, and the
    // default it falls back on is not touched.
    if (selected.empty()) {
        if (sheetView_->document().defaultProfile)
            sheetView_->modifyDocument([&](SheetDocument& d) { remembered(*d.defaultProfile); });
    } else {
        std::vector<PlacedImage> images = sheetView_->document().images;
        for (std::size_t index : selected)
            if (images[index].profile) remembered(*images[index].profile);
        sheetView_->replaceImages(std::move(images), "Change Correction Domain");
    }
    sheetView_->setNeedsDisplay();
    refreshStatusLine();
}

// The text comes from marginFieldContent, which also decides whether the placeholder for mixed
// values shows. Because setText clears the modified flag, a refreshed field does not count as
// typed in.
void SheetLayoutViewController::showMarginValues(const std::vector<double>& values, QLineEdit* field) {
    if (!field) return;
    const FieldContent content = marginFieldContent(values);
    field->setText(toQString(content.text));
    //: mixed value in a multi-selection
    field->setPlaceholderText(content.showsPlaceholder ? tr("Multiple") : QString());
}

void SheetLayoutViewController::refreshMarginAndMarkFields() {
    if (!viewLoaded_) return;
    const SheetDocument& document = sheetView_->document();
    std::vector<MarginInsets> margins;
    std::vector<TrimMarkStyle> marks;
    for (const PlacedImage& image : selectedImages()) {
        margins.push_back(image.margins);
        marks.push_back(image.markStyle);
    }
    // With nothing selected the sheet's defaults are shown, the same values an edit would then
    // change. This also guarantees at least one entry, which marks[0] below relies on.
    if (margins.empty()) {
        margins.push_back(document.layout.defaultMargins);
        marks.push_back(document.layout.defaultMarkStyle);
    }
    const double unit = unitLength(*sheetView_);
    auto edge = [&](double MarginInsets::*side) {
        std::vector<double> values;
        // Points are divided by the unit length for display: a margin of 72 points shows as 2.54
        // in metric units and as 1 otherwise.
        for (const MarginInsets& m : margins) values.push_back(m.*side / unit);
        return values;
    };
    showMarginValues(edge(&MarginInsets::top), marginTopField_);
    showMarginValues(edge(&MarginInsets::left), marginLeftField_);
    showMarginValues(edge(&MarginInsets::bottom), marginBottomField_);
    showMarginValues(edge(&MarginInsets::right), marginRightField_);
    if (markStyleControl_) {
        const bool same = std::all_of(marks.begin(), marks.end(), [&](TrimMarkStyle m) { return m == marks[0]; });
        // Different styles within the selection leave no segment chosen, passed as -1.
        markStyleControl_->setSelectedSegment(same ? segmentOf(marks[0]) : -1);
    }
}

}  // namespace palomir
