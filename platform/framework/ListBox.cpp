/*
 * Shows text rows in a Qt list view over a model that keeps all first-column text in one buffer. A
 * delegate hands each row's painting to the owner's CellBackgroundPaint and CellTextPaint
 * handlers, and a view subclass offers mouse presses, keys and double clicks to the owner's
 * handlers before Qt handles them. ListBox keeps the selected row in m_index. A change by the user
 * arrives through the selection model's currentRowChanged and raises Change only when the row
 * differs. ListBox's own edits block the selection model's signals and set m_index themselves.
 */
#include "framework/ListBox.h"

#include "framework/Window.h"

#include <QAbstractListModel>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

namespace fw {

QFont makeFont(const String& name, double size, bool bold, bool italic, bool underline);

// Column 0 of every row in one character buffer, row i at chars[starts[i], starts[i + 1]), so a
// reset of tens of thousands of rows is two copies instead of a string per row, and a reset to no
// more bytes than before allocates nothing. Further columns only once a cell beyond the first is set.
class ListModel : public QAbstractListModel {
public:
    std::vector<char> chars;
    // Always holds size() + 1 offsets and starts with 0, which no method changes, so an empty list
    // is the single entry {0}.
    std::vector<std::size_t> starts{0};
    std::vector<std::vector<String>> more; // columns 1.., empty or one entry per row

    std::size_t size() const { return starts.size() - 1; }
    // The view points into chars, so it is valid only until the next edit of the model.
    std::string_view row(std::size_t r) const { return {chars.data() + starts[r], starts[r + 1] - starts[r]}; }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : static_cast<int>(size()); }
    // The view asks for every row's index when it lays the rows out: no virtual calls per row.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override
    {
        // Only column 0 gets a valid index, so the view sees a single column; further columns are
        // reached through ListBox::Cell, not through the model.
        if (row < 0 || row >= static_cast<int>(size()) || column != 0 || parent.isValid())
            return QModelIndex();
        return createIndex(row, column);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only the display role is answered; the text is decoded from UTF-8 on each call, nothing
        // is cached.
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(size()))
            return QVariant();
        const std::string_view t = row(static_cast<std::size_t>(index.row()));
        return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    }
    // Copies the texts: the views may point into a catalogue that is freed later.
    void reset(const std::vector<std::string_view>& rows)
    {
        beginResetModel();
        // The total is summed first so that reserve makes at most one allocation; clear keeps the
        // capacity, so a smaller reset allocates nothing.
        std::size_t total = 0;
        for (std::string_view t : rows)
            total += t.size();
        chars.clear();
        chars.reserve(total);
        // For rows "ab" and "cde" this gives chars "abcde" and starts [0, 2, 5]; for no rows,
        // starts shrinks back to [0].
        starts.resize(rows.size() + 1);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            chars.insert(chars.end(), rows[r].begin(), rows[r].end());
            starts[r + 1] = chars.size();
        }
        // Extra columns belong to the old rows, so they go with them.
        more.clear();
        endResetModel();
    }
    void append(const String& t)
    {
        const int n = static_cast<int>(size());
        beginInsertRows(QModelIndex(), n, n);
        chars.insert(chars.end(), t.begin(), t.end());
        starts.push_back(chars.size());
        // Keeps more at one entry per row once any extra cell exists; while it is empty, no row
        // has extra cells.
        if (!more.empty())
            more.emplace_back();
        endInsertRows();
    }
    void removeAt(int row)
    {
        beginRemoveRows(QModelIndex(), row, row);
        // Emptying the text first leaves starts[row] equal to starts[row + 1], so erasing one
        // offset drops the row. For rows "abc", "de", "fghi", removing row 1 turns starts [0, 3,
        // 5, 9] into [0, 3, 3, 7], then [0, 3, 7].
        replaceText(static_cast<std::size_t>(row), {});
        starts.erase(starts.begin() + row + 1);
        if (!more.empty())
            more.erase(more.begin() + row);
        endRemoveRows();
    }
    // Puts t in place of row r's text and moves the rows after it.
    void replaceText(std::size_t r, std::string_view t)
    {
        const std::size_t from = starts[r];
        const std::size_t to = starts[r + 1];
        chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(from), chars.begin() + static_cast<std::ptrdiff_t>(to));
        chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(from), t.begin(), t.end());
        // Each later offset shifts by the change in length. Replacing row 0's "abc" with "xy" in
        // [0, 3, 5] gives [0, 2, 4]; offsets after r are at least `to`, so the subtraction cannot
        // go below zero.
        for (std::size_t i = r + 1; i < starts.size(); ++i)
            starts[i] = starts[i] - (to - from) + t.size();
    }
    // Column 0 only, since that is the one index the model gives; it repaints the row after any
    // cell changes.
    void changed(int row) { emit dataChanged(index(row), index(row)); }
};

namespace {

// Lets the program paint a row's background and text, as the framework's events do.
class RowDelegate : public QStyledItemDelegate {
public:
    // parented to its view, which frees it
    RowDelegate(ListBox* owner, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_owner(owner)
    { }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        p->save();
        // Moves the origin to the cell's corner so the handlers draw in cell coordinates, from (0,
        // 0) to the row's width and height.
        p->translate(option.rect.topLeft());
        Graphics g(p, option.rect.width(), option.rect.height());
        const bool selected = option.state & QStyle::State_Selected;
        bool bgDone = false;
        // A handler returning true has painted the background itself, and the selection highlight
        // is then not filled.
        if (m_owner->CellBackgroundPaint)
            bgDone = m_owner->CellBackgroundPaint(g, row, 0);
        if (!bgDone) {
            if (selected)
                p->fillRect(0, 0, option.rect.width(), option.rect.height(), option.palette.highlight());
        }
        bool textDone = false;
        // Centres the text's ink vertically. For a 20-pixel row, ascent 12 and descent 3, the
        // baseline is (20 + 12 - 3) / 2 = 14.
        const int baseline = (option.rect.height() + p->fontMetrics().ascent() - p->fontMetrics().descent()) / 2;
        QColor textColour =
            selected && !bgDone ? option.palette.highlightedText().color() : option.palette.text().color();
        if (m_owner->CellTextPaint) {
            // The handler gets x = 4, the same left margin the framework's own text uses.
            textDone = m_owner->CellTextPaint(g, row, 0, 4, baseline);
            // the handler chose the colour the framework draws the text in
            textColour = QColor(g.ForeColor.r, g.ForeColor.g, g.ForeColor.b);
        }
        if (!textDone) {
            p->setFont(option.font);
            p->setPen(textColour);
            const QString text = index.data().toString();
            // A 4-pixel margin on each side, hence width minus 8; text too long for that is cut
            // with an ellipsis.
            p->drawText(QRect(4, 0, option.rect.width() - 8, option.rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                        p->fontMetrics().elidedText(text, Qt::ElideRight, option.rect.width() - 8));
        }
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // With uniform item sizes set on the view, this height sets every row; the width is not
        // used for the layout.
        return QSize(10, m_owner->DefaultRowHeight);
    }

private:
    ListBox* m_owner;
};

class ListView : public QListView {
public:
    explicit ListView(ListBox* owner)
        : m_owner(owner)
    { }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        const QPoint at = e->position().toPoint();
        // A handler returning true swallows the press, so the view neither selects nor moves its
        // current row.
        if (m_owner->MouseDown && m_owner->MouseDown(at.x(), at.y()))
            return;
        QListView::mousePressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        const QModelIndex idx = indexAt(e->position().toPoint());
        // Runs before Qt's own double-click handling and always reports column 0.
        if (idx.isValid() && m_owner->CellAction)
            m_owner->CellAction(idx.row(), 0);
        QListView::mouseDoubleClickEvent(e);
    }
    // Qt makes the first row current when the list gets the focus without one; only the
    // user's choice may select a row, so the list keeps having none.
    // The keyboard user sees which list has the keys: a focus frame inside its edge.
    void paintEvent(QPaintEvent* e) override
    {
        QListView::paintEvent(e);
        if (!hasFocus())
            return;
        QPainter p(viewport());
        QStyleOptionFocusRect ring;
        ring.initFrom(this);
        // Drawn one pixel inside the viewport's edge, over the rows just painted.
        ring.rect = viewport()->rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &ring, &p, this);
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QListView::focusOutEvent(e);
        // Repaints so that the focus frame drawn in paintEvent disappears.
        viewport()->update();
    }
    void focusInEvent(QFocusEvent* e) override
    {
        viewport()->update();
        // When a current row exists already, Qt's handling has nothing to change.
        if (currentIndex().isValid()) {
            QListView::focusInEvent(e);
            return;
        }
        {
            // Blocked so that the row Qt makes current, and its clearing, never reach
            // selectionChangedByUser or raise Change.
            const QSignalBlocker block(selectionModel());
            QListView::focusInEvent(e);
            // NoUpdate clears only the current index and leaves the selection as it was.
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
        viewport()->update();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // Gets the key's text, which is empty for keys such as the arrows; true keeps the key from
        // the view, so it then neither moves nor selects.
        if (m_owner->KeyDown && m_owner->KeyDown(e->text().toStdString()))
            return;
        QListView::keyPressEvent(e);
    }

private:
    ListBox* m_owner;
};

} // namespace

ListBox::ListBox(Window* owner)
    : Control(owner)
    , m_model(std::make_unique<ListModel>())
{
    auto* view = new ListView(this);
    view->setModel(m_model.get());
    view->setUniformItemSizes(true);
    // The delegate reads the owner's handlers and DefaultRowHeight at each paint, so later
    // assignments to them take effect.
    view->setItemDelegate(new RowDelegate(this, view));
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Connected with context() as the receiver, so the connection lasts only as long as that
    // object. An invalid current index is reported as row -1.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, context(),
                     [this](const QModelIndex& current, const QModelIndex&) {
                         selectionChangedByUser(current.isValid() ? current.row() : -1);
                     });
    attach(view);
}

ListBox::~ListBox()
{
    // The model member is freed after this body but before the base Control's destructor, so
    // detaching it keeps the view from pointing at a freed model while the view still exists.
    if (auto* view = static_cast<QListView*>(widget()))
        view->setModel(nullptr);
}

void ListBox::selectionChangedByUser(int row)
{
    // Keeps Change to real changes: the same row reported twice raises it once.
    if (row == m_index)
        return;
    m_index = row;
    if (Change)
        Change();
}

void ListBox::AddRow(const String& text) { m_model->append(text); }

void ListBox::SetRows(const std::vector<std::string_view>& rows)
{
    auto* view = static_cast<QListView*>(widget());
    // The reset drops the view's current row. With signals blocked, that drop raises no Change,
    // and m_index is reset here directly.
    const QSignalBlocker block(view->selectionModel());
    m_model->reset(rows);
    m_index = -1;
}

void ListBox::DeleteAllRows()
{
    auto* view = static_cast<QListView*>(widget());
    const QSignalBlocker block(view->selectionModel());
    m_model->reset({});
    m_index = -1;
}

void ListBox::RemoveRow(int row)
{
    if (row < 0 || row >= ListCount())
        return;
    auto* view = static_cast<QListView*>(widget());
    {
        const QSignalBlocker block(view->selectionModel());
        m_model->removeAt(row);
        // the view moves its current row to a neighbour; a click on that row must still select it
        if (m_index == row) {
            view->clearSelection();
            view->setCurrentIndex(QModelIndex());
        }
    }
    // Keeps m_index on the same row after a removal above it. With row 5 selected, removing row 2
    // makes it 4.
    if (m_index == row)
        m_index = -1;
    else if (m_index > row)
        --m_index;
}

int ListBox::ListCount() const { return static_cast<int>(m_model->size()); }

String ListBox::List(int row) const { return Cell(row, 0); }

String ListBox::Cell(int row, int column) const
{
    if (row < 0 || row >= ListCount() || column < 0)
        return String();
    const auto r = static_cast<std::size_t>(row);
    // Column 0 comes from the shared buffer; any other column comes from more, which stays empty
    // until setCell fills a cell beyond the first.
    if (column == 0)
        return String(m_model->row(r));
    if (m_model->more.empty())
        return String();
    const auto& cells = m_model->more[r];
    const auto c = static_cast<std::size_t>(column - 1);
    // A column past those set for the row reads as empty. A row with one extra cell returns empty
    // for column 3.
    return c < cells.size() ? cells[c] : String();
}

void ListBox::setCell(int row, int column, const String& text)
{
    if (row < 0 || row >= ListCount() || column < 0)
        return;
    const auto r = static_cast<std::size_t>(row);
    if (column == 0) {
        m_model->replaceText(r, text);
    } else {
        // Extra columns are allocated for all rows on first use, which keeps more at one entry per
        // row.
        if (m_model->more.empty())
            m_model->more.resize(m_model->size());
        auto& cells = m_model->more[r];
        const auto c = static_cast<std::size_t>(column - 1);
        // Grows only this row's cells. Column 3 makes c = 2, so the row gets three entries and the
        // two below stay empty.
        if (cells.size() <= c)
            cells.resize(c + 1);
        cells[c] = text;
    }
    m_model->changed(row);
}

bool ListBox::Selected(int row) const { return row >= 0 && row == m_index; }

int ListBox::RowFromXY(int x, int y) const
{
    auto* view = static_cast<QListView*>(widget());
    // indexAt takes viewport coordinates, so the point is mapped from the list's own coordinates
    // first, past its frame.
    const QModelIndex at = view->indexAt(view->viewport()->mapFrom(view, QPoint(x, y)));
    return at.isValid() ? at.row() : -1;
}

void ListBox::setListIndex(int row)
{
    // Any row outside the list, such as 7 in a list of 5 or -2, clears the selection.
    if (row < -1 || row >= ListCount())
        row = -1;
    auto* view = static_cast<QListView*>(widget());
    {
        // Blocked so that the row change is not also reported through selectionChangedByUser;
        // Change is raised once below instead.
        const QSignalBlocker block(view->selectionModel());
        if (row < 0) {
            view->clearSelection();
            view->setCurrentIndex(QModelIndex());
        } else {
            view->setCurrentIndex(m_model->index(row));
            // Brings the new row into view when it is scrolled out of sight.
            view->scrollTo(m_model->index(row));
        }
    }
    m_index = row;
    if (Change)
        Change();
}

void ListBox::applyStyle()
{
    // The delegate paints with the option's font, which the view takes from this widget, so the
    // rows follow the style.
    widget()->setFont(makeFont(style.TextFont, style.TextSize, style.Bold, style.Italic, style.Underline));
}

} // namespace fw
