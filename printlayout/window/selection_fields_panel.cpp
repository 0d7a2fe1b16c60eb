// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include "printlayout/window/selection_fields_panel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <set>

#include "core/curves/correction_domain.h"
#include "platform/ui/form_widgets.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/segmented_control.h"
#include "printlayout/window/print_layout_panel_host.h"
#include "printlayout/window/selection_measures.h"
#include "printlayout/window/typed_geometry.h"

namespace palomir {

namespace {

// Points per shown unit.
double unitLength(const SheetView& sheet) { return sheet.units() == SheetUnits::metric ? 72.0 / 2.54 : 72.0; }

// One bit for each edge, so that a single int can name several; allEdges is 1 + 2 + 4 + 8 and
// serves the Equal checkbox.
enum Edge { top = 1, left = 2, bottom = 4, right = 8, allEdges = 15 };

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
        // The whole image list is copied, edited and handed back in one call, which makes the
        // change to several images a single undo step. The selected indices are positions in this
        // same list.
        std::vector<PlacedImage> images = sheet.document().images;
        for (std::size_t index : selected) setEdges(images[index].margins, edges, points);
        sheet.replaceImages(std::move(images), "Change Margins");
    }
    sheet.setNeedsDisplay();
}

// The inverse of segmentOf(). Both depend on the order None, Cross, Line in which
// buildMarginsBox() labels the segments, so a new style needs a change in all three places. A
// segment other than 1 or 2, including -1 for no selection, gives none.
TrimMarkStyle markStyle(int segment) {
    return segment == 1 ? TrimMarkStyle::crosshair : segment == 2 ? TrimMarkStyle::line : TrimMarkStyle::none;
}

// setText also clears the field's modified flag, so a value shown by a refresh does not count as
// typed when the field loses focus. The placeholder can be seen while the text is empty, which is
// how differing values appear.
void showContent(QLineEdit* field, const FieldContent& content) {
    if (!field) return;
    field->setText(toQString(content.text));
    //: mixed value in a multi-selection
    field->setPlaceholderText(content.showsPlaceholder ? QObject::tr("Multiple") : QString());
}

int segmentOf(TrimMarkStyle style) {
    switch (style) {
    case TrimMarkStyle::none: return 0;
    case TrimMarkStyle::crosshair: return 1;
    case TrimMarkStyle::line: return 2;
    }
    return 0;
}

}  // namespace

// The controls are built before connectControls() runs, because it connects the pointers the build
// methods set. From then on an edit goes from a control to its handler, which reads the number or
// segment, changes the selected images or, for margins, marks and correction, the sheet's defaults
// when nothing is selected, and then refreshes the fields or the status line. The boxes belong to
// the parent widget. The host is held by reference and has to outlive this panel.
SelectionFieldsPanel::SelectionFieldsPanel(PrintLayoutPanelHost& window, QWidget* parent) : window_(window) {
    buildSelectionBox(parent);
    buildMarginsBox(parent);
    connectControls();
}

void SelectionFieldsPanel::buildSelectionBox(QWidget* parent) {
    selectionBox_ = new QGroupBox(tr("Selection"), parent);
    QGroupBox* selection = selectionBox_;
    auto* grid = new QGridLayout(selection);
    // Qt tabs through widgets in the order they are created, so Tab goes from PPI to Top, Right,
    // Left and Bottom, whatever their places in the grid. Moving these lines changes that order.
    widthField_ = form::numberFieldAtMost(selection, form::wideNumberWidth);
    heightField_ = form::numberFieldAtMost(selection, form::wideNumberWidth);
    scaleField_ = form::numberFieldAtMost(selection, form::wideNumberWidth);
    ppiField_ = form::numberFieldAtMost(selection, form::wideNumberWidth);
    topField_ = form::numberFieldAtMost(selection, form::wideNumberWidth);
    rightField_ = form::numberFieldAtMost(selection, form::wideNumberWidth);
    leftField_ = form::numberFieldAtMost(selection, form::wideNumberWidth);
    bottomField_ = form::numberFieldAtMost(selection, form::wideNumberWidth);
    const std::pair<const char*, QLineEdit*> cells[] = {
        {"W", widthField_},   {"H", heightField_},    {"Scale %", scaleField_}, {"PPI", ppiField_},
        {"Left", leftField_}, {"Right", rightField_}, {"Top", topField_},       {"Bottom", bottomField_}};
    // Two label and field pairs fill a row of four columns: cell 5, Right, gets row 2, its label
    // column 2 and its field column 3. The bound has to match the number of cells.
    for (int i = 0; i < 8; ++i) {
        grid->addWidget(new QLabel(tr(cells[i].first), selection), i / 2, (i % 2) * 2);
        grid->addWidget(cells[i].second, i / 2, (i % 2) * 2 + 1);
    }
    correctionDomainLabel_ = new QLabel(selection);
    correctionDomainControl_ = new SegmentedControl({"Positive", "Negative"}, selection);
    grid->addWidget(new QLabel(tr("Correction:"), selection), 4, 0);
    grid->addWidget(correctionDomainControl_, 4, 1, 1, 2);
    grid->addWidget(correctionDomainLabel_, 4, 3);
}

void SelectionFieldsPanel::buildMarginsBox(QWidget* parent) {
    marginsBox_ = new QGroupBox(tr("Margins and marks"), parent);
    QGroupBox* margins = marginsBox_;
    auto* marginGrid = new QGridLayout(margins);
    marginTopField_ = form::numberFieldAtMost(margins, form::wideNumberWidth);
    marginLeftField_ = form::numberFieldAtMost(margins, form::wideNumberWidth);
    marginBottomField_ = form::numberFieldAtMost(margins, form::wideNumberWidth);
    marginRightField_ = form::numberFieldAtMost(margins, form::wideNumberWidth);
    marginGrid->addWidget(new QLabel(tr("Top"), margins), 0, 0);
    marginGrid->addWidget(marginTopField_, 0, 1);
    marginGrid->addWidget(new QLabel(tr("Bottom"), margins), 0, 2);
    marginGrid->addWidget(marginBottomField_, 0, 3);
    marginGrid->addWidget(new QLabel(tr("Left"), margins), 1, 0);
    marginGrid->addWidget(marginLeftField_, 1, 1);
    marginGrid->addWidget(new QLabel(tr("Right"), margins), 1, 2);
    marginGrid->addWidget(marginRightField_, 1, 3);
    // Read when a margin is typed and when it is clicked; no refresh here sets it. It is a way of
    // typing margins, not a display of whether the selection's margins are equal.
    equalMarginsCheckbox_ = new QCheckBox(tr("Equal"), margins);
    markStyleControl_ = new SegmentedControl({"None", "Cross", "Line"}, margins);
    marginGrid->addWidget(equalMarginsCheckbox_, 2, 0, 1, 2);
    marginGrid->addWidget(markStyleControl_, 2, 2, 1, 2);
}

void SelectionFieldsPanel::connectControls() {
    for (QLineEdit* field : {widthField_, heightField_, scaleField_, ppiField_, topField_, rightField_, leftField_,
                             bottomField_, marginTopField_, marginLeftField_, marginBottomField_, marginRightField_}) {
        if (!field) continue;
        const bool margin = field == marginTopField_ || field == marginLeftField_ || field == marginBottomField_ ||
                            field == marginRightField_;
        connect(field, &QLineEdit::editingFinished, this, [this, field, margin] {
            // editingFinished also comes when the focus leaves an untouched field. Applying the
            // text then would replace the exact value by the rounded one shown, for example 5.333
            // by 5.33, and add an undo step for no edit.
            if (!field->isModified()) return;
            // Cleared before the handler runs, so a second editingFinished for the same text, from
            // Enter and then from losing focus, does nothing.
            field->setModified(false);
            if (margin) {
                marginFieldChanged(field);
            } else {
                positionFieldChanged(field);
            }
        });
    }
    // clicked comes from the user alone, unlike toggled, so setting the box from code would not
    // change margins.
    if (equalMarginsCheckbox_)
        connect(equalMarginsCheckbox_, &QCheckBox::clicked, this, [this](bool on) { equalMarginsChanged(on); });
    if (markStyleControl_)
        connect(markStyleControl_, &SegmentedControl::selectionChanged, this,
                [this](int segment) { markStyleChanged(segment); });
    if (correctionDomainControl_)
        connect(correctionDomainControl_, &SegmentedControl::selectionChanged, this,
                [this](int segment) { didChangeCorrectionDomain(segment); });
}

// Applies one typed number to the selected images. The field decides the kind of change, and
// typedFrame() works out a new frame for each image from that image, its cache entry if there is
// one, the paper and the unit. An image for which it gives no frame stays as it was. Text that is
// not a number changes nothing.
void SelectionFieldsPanel::positionFieldChanged(QLineEdit* field) {
    const std::vector<std::size_t> selected = window_.sheetView().selectedIndices();
    if (selected.empty() || !field) return;
    const std::optional<double> v = typedFieldNumber(fromQString(field->text()));
    if (!v) return;
    const std::pair<QLineEdit*, TypedField> kinds[] = {
        {leftField_, TypedField::left},     {rightField_, TypedField::right}, {topField_, TypedField::top},
        {bottomField_, TypedField::bottom}, {widthField_, TypedField::width}, {heightField_, TypedField::height},
        {scaleField_, TypedField::scale},   {ppiField_, TypedField::ppi}};
    const auto kind = std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& k) { return k.first == field; });
    if (kind == std::end(kinds)) return;
    const bool moves = kind->second == TypedField::left || kind->second == TypedField::right ||
                       kind->second == TypedField::top || kind->second == TypedField::bottom;

    std::vector<PlacedImage> images = window_.sheetView().document().images;
    const SizeD paper = window_.sheetView().document().layout.paperSize;
    const double unit = unitLength(window_.sheetView());
    bool changed = false;
    for (std::size_t index : selected) {
        PlacedImage& image = images[index];
        if (auto frame =
                typedFrame(kind->second, *v, unit, image, window_.cache()->lookup(image.sourceURL.path()), paper)) {
            image.frame = *frame;
            changed = true;
        }
    }
    // With no new frame there is nothing to undo, so no step is made. Scale and PPI count as a
    // resize, and the plural follows the size of the selection: two images moved give "Move
    // Images".
    if (!changed) return;
    std::string name = moves ? "Move Image" : "Resize Image";
    if (selected.size() > 1) name += "s";
    window_.sheetView().replaceImages(std::move(images), name);
    window_.sheetView().setNeedsDisplay();
    // One typed value changes others, as a new width also moves an edge and alters the PPI, so the
    // fields are all read again.
    refreshSelectionFields();
}

void SelectionFieldsPanel::marginFieldChanged(QLineEdit* field) {
    if (!field) return;
    const std::optional<double> v = typedFieldNumber(fromQString(field->text()));
    if (!v) return;
    int edges = 0;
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
    // Converts from the shown unit to points, so 0.5 in inches becomes 36. A number it does not
    // accept leaves the margins alone.
    const std::optional<double> points = typedMarginPoints(*v, unitLength(window_.sheetView()));
    if (!points) return;
    // Kept for equalMarginsChanged(), which spreads the last typed margin to the four edges when
    // Equal is ticked afterwards.
    lastEditedMarginPoints_ = *points;
    setSelectionMargins(window_.sheetView(), edges, *points);
    refreshMarginAndMarkFields();
}

// Unticking leaves the margins as they are. Ticking needs one value for the four edges and takes
// the last typed margin if there is one, even if it was typed for another selection. Otherwise it
// is the anchor image's top margin, and without an anchor in the document the default top margin.
void SelectionFieldsPanel::equalMarginsChanged(bool on) {
    if (!on) return;
    const SheetDocument& document = window_.sheetView().document();
    double points = document.layout.defaultMargins.top;
    if (lastEditedMarginPoints_) {
        points = *lastEditedMarginPoints_;
    } else if (const auto& anchor = window_.sheetView().anchorID()) {
        for (const PlacedImage& image : document.images)
            if (image.id == *anchor) points = image.margins.top;
    }
    setSelectionMargins(window_.sheetView(), allEdges, points);
    refreshMarginAndMarkFields();
}

void SelectionFieldsPanel::markStyleChanged(int segment) {
    const TrimMarkStyle style = markStyle(segment);
    const std::vector<std::size_t> selected = window_.sheetView().selectedIndices();
    if (selected.empty()) {
        window_.sheetView().modifyDocument([&](SheetDocument& d) { d.layout.defaultMarkStyle = style; });
    } else {
        std::vector<PlacedImage> images = window_.sheetView().document().images;
        for (std::size_t index : selected) images[index].markStyle = style;
        window_.sheetView().replaceImages(std::move(images), "Change Trim Marks");
    }
    window_.sheetView().setNeedsDisplay();
    window_.refreshStatusLine();
}

void SelectionFieldsPanel::didChangeCorrectionDomain(int segment) {
    const CorrectionDomain domain = segment == 0 ? CorrectionDomain::positive : CorrectionDomain::negative;
    auto remembered = [domain](TileProfile& profile) {
        // The file remembers the choice for its next opening before the sheet takes it.
        if (profile.sourceURL) CorrectionDomainMemory::remember(domain, profile.sourceURL->path());
        profile.curveDomain = domain;
    };
    const std::vector<std::size_t> selected = window_.sheetView().selectedIndices();
    if (selected.empty()) {
        // The default profile may be absent, and the lambda dereferences it, so this check has to
        // come first.
        if (window_.sheetView().document().defaultProfile)
            window_.sheetView().modifyDocument([&](SheetDocument& d) { remembered(*d.defaultProfile); });
    } else {
        std::vector<PlacedImage> images = window_.sheetView().document().images;
        for (std::size_t index : selected)
            if (images[index].profile) remembered(*images[index].profile);
        window_.sheetView().replaceImages(std::move(images), "Change Correction Domain");
    }
    window_.sheetView().setNeedsDisplay();
    window_.refreshStatusLine();
}

void SelectionFieldsPanel::showMarginValues(const std::vector<double>& values, QLineEdit* field) {
    if (!field) return;
    const FieldContent content = marginFieldContent(values);
    field->setText(toQString(content.text));
    //: mixed value in a multi-selection
    field->setPlaceholderText(content.showsPlaceholder ? tr("Multiple") : QString());
}

void SelectionFieldsPanel::refreshMarginAndMarkFields() {
    if (!window_.isViewLoaded()) return;
    const SheetDocument& document = window_.sheetView().document();
    std::vector<MarginInsets> margins;
    std::vector<TrimMarkStyle> marks;
    for (const PlacedImage& image : window_.sheetView().selectedImages()) {
        margins.push_back(image.margins);
        marks.push_back(image.markStyle);
    }
    // With nothing selected the sheet's defaults are shown. This also guarantees one entry in both
    // lists, which marks[0] below relies on.
    if (margins.empty()) {
        margins.push_back(document.layout.defaultMargins);
        marks.push_back(document.layout.defaultMarkStyle);
    }
    const double unit = unitLength(window_.sheetView());
    // The member pointer picks one side from the margins of each image and converts it to the
    // shown unit: 36 pt is 0.5 in inches.
    auto edge = [&](double MarginInsets::*side) {
        std::vector<double> values;
        for (const MarginInsets& m : margins) values.push_back(m.*side / unit);
        return values;
    };
    showMarginValues(edge(&MarginInsets::top), marginTopField_);
    showMarginValues(edge(&MarginInsets::left), marginLeftField_);
    showMarginValues(edge(&MarginInsets::bottom), marginBottomField_);
    showMarginValues(edge(&MarginInsets::right), marginRightField_);
    if (markStyleControl_) {
        // Differing styles select no segment, which is -1, so the control does not claim one
        // image's style for the whole selection.
        const bool same = std::all_of(marks.begin(), marks.end(), [&](TrimMarkStyle m) { return m == marks[0]; });
        markStyleControl_->setSelectedSegment(same ? segmentOf(marks[0]) : -1);
    }
}

void SelectionFieldsPanel::refreshSelectionFields() {
    if (!window_.isViewLoaded()) return;
    // Comes before the check for an empty selection, which returns early: the margin fields still
    // have to show the sheet's defaults when no image is selected.
    refreshMarginAndMarkFields();
    const std::vector<PlacedImage> selected = window_.sheetView().selectedImages();
    QLineEdit* fields[] = {widthField_, heightField_, scaleField_, ppiField_,
                           topField_,   rightField_,  leftField_,  bottomField_};
    // Position and size have no meaning without an image, so these fields are emptied and
    // disabled, whereas the margin fields stay usable.
    if (selected.empty()) {
        for (QLineEdit* field : fields) {
            if (!field) continue;
            field->setText({});
            field->setPlaceholderText({});
            field->setEnabled(false);
        }
        return;
    }
    for (QLineEdit* field : fields)
        if (field) field->setEnabled(true);

    std::vector<MeasuredImage> measured;
    for (const PlacedImage& image : selected) {
        // The pixel size and the resolution stay unset when the cache does not hold the image. The
        // frame still gives the lengths and positions, so the fields need not wait for the file.
        MeasuredImage m{image.frame, image.quarterTurns(), std::nullopt, std::nullopt};
        if (auto entry = window_.cache()->lookup(image.sourceURL.path())) {
            m.pixelSize = std::pair{double(entry->pixelSize.width), double(entry->pixelSize.height)};
            m.sourceDPI = entry->sourceDPI;
        }
        measured.push_back(m);
    }
    const double unit = window_.sheetView().units() == SheetUnits::metric ? 72.0 / 2.54 : 72.0;
    const SelectionMeasures m =
        selectionMeasures(measured, window_.sheetView().document().layout.paperSize, unit, assumedSourcePPI);
    showContent(widthField_, fieldContent(m.width, 2));
    showContent(heightField_, fieldContent(m.height, 2));
    showContent(leftField_, fieldContent(m.left, 2));
    showContent(rightField_, fieldContent(m.right, 2));
    showContent(topField_, fieldContent(m.top, 2));
    showContent(bottomField_, fieldContent(m.bottom, 2));
    // PPI and scale can be missing. A default FieldContent then replaces the number left from the
    // previous selection, which would otherwise stay in the field.
    showContent(ppiField_, m.ppi ? fieldContent(*m.ppi, 0) : FieldContent{});
    showContent(scaleField_, m.scale ? fieldContent(*m.scale, 1) : FieldContent{});
}

// Collects the domains of the selected images from their effective profiles, as a set so that
// equal ones fall together and its size tells the cases apart: none, one, or both. One domain
// selects its segment, both select no segment and show "Multiple". Segment 0 is positive and 1
// negative, as in didChangeCorrectionDomain().
void SelectionFieldsPanel::refreshCorrectionDomainDisplay() {
    if (!correctionDomainLabel_) return;
    std::set<std::string> domains;
    bool someWithout = false;
    const std::vector<PlacedImage> selected = window_.sheetView().selectedImages();
    for (const PlacedImage& image : selected) {
        const auto profile = window_.effectiveProfile(image);
        if (!profile) {
            someWithout = true;
            continue;
        }
        domains.insert(profile->curveDomain == CorrectionDomain::positive ? "positive" : "negative");
    }
    // The label speaks only where the control cannot: a selection of both domains, which
    // selects no segment. Otherwise it would repeat the segment shown beside it.
    correctionDomainLabel_->setVisible(domains.size() > 1 && !someWithout);
    // A single image without a profile is enough to disable the control, even if the others agree.
    // An empty selection ends here too, so the set below has at least one entry.
    if (domains.empty() || someWithout) {
        correctionDomainLabel_->setText({});
        if (correctionDomainControl_) correctionDomainControl_->setEnabled(false);
        return;
    }
    if (correctionDomainControl_) correctionDomainControl_->setEnabled(true);
    if (domains.size() == 1) {
        const bool negative = *domains.begin() == "negative";
        correctionDomainLabel_->setText(negative ? tr("Negative") : tr("Positive"));
        if (correctionDomainControl_) correctionDomainControl_->setSelectedSegment(negative ? 1 : 0);
    } else {
        correctionDomainLabel_->setText(tr("Multiple"));
        if (correctionDomainControl_) correctionDomainControl_->setSelectedSegment(-1);
    }
}

}  // namespace palomir
