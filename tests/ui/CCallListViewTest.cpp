// The call list's view over a long list: only the rows in sight are ever asked of the model,
// and its geometry, hits, keys and scrolling agree with one another wherever the list is
// scrolled to.
#include "ui/CCallListView.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QTest>

#include <algorithm>
#include <climits>

namespace {

// With 40 pixels to a row this is 40'000'000 pixels in height, still within an int, while reading
// each row for a paint would show up at once in the noted range.
constexpr int kRows = 1'000'000;
constexpr int kRowHeight = 40; // taller than the font makes a row

// Rows of a given count, each cell's text its row number; notes the rows whose cells were read.
class CCountedRows : public QAbstractTableModel {
public:
    explicit CCountedRows(int rows) : m_rows(rows) {}

    // A table has no rows under a cell, so a valid parent gives 0, and likewise for the columns.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : m_rows;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 3;
    }
    // Reads for display alone are noted, since the other roles get an empty value without touching
    // the range. After ForgetReads, a single read of row 7 makes both ends 7.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole) {
            m_lowest = std::min(m_lowest, index.row());
            m_highest = std::max(m_highest, index.row());
            return QString::number(index.row());
        }
        return {};
    }
    // INT_MAX and -1 are the starting values for min and max, so the first read sets both. A
    // highest of -1 afterwards means that no text was asked for.
    void ForgetReads() const {
        m_lowest = INT_MAX;
        m_highest = -1;
    }
    void InsertAtTop() {
        // The count has to change between the begin and end calls, because an attached view works
        // out its new layout from rowCount when the end signal arrives.
        beginInsertRows({}, 0, 0);
        ++m_rows;
        endInsertRows();
    }
    void Clear() {
        beginResetModel();
        m_rows = 0;
        endResetModel();
    }

    // Mutable because data() is const and yet has to note what was read.
    mutable int m_lowest = INT_MAX;
    mutable int m_highest = -1;

private:
    int m_rows;
};

} // namespace

// Each test builds its own model and view and lets Place set them up, so no scroll position or
// selection carries over from one to the next. Expected values are worked out from InSight rather
// than fixed, as the viewport's height depends on the style's frame and header.
class CCallListViewTest : public QObject {
    Q_OBJECT

    // A view of the rows, shown at a fixed size with three columns.
    void Place(CCallListView& view, CCountedRows& rows) {
        // The model comes first: the header has no sections to size until it knows the three
        // columns.
        view.setModel(&rows);
        view.SetRowHeight(kRowHeight);
        view.resize(300, 480);
        for (int column = 0; column < 3; ++column) {
            view.setColumnWidth(column, 90);
        }
        view.show();
        // Waits until the window is on screen, so that the viewport has its real size before
        // InSight measures it.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    static int InSight(const CCallListView& view) {
        // Whole rows only, as the division drops the rest: a viewport 450 pixels high holds 450 /
        // 40 = 11 rows, and the strip of a twelfth is not counted.
        return view.viewport()->height() / view.GetRowHeight();
    }
    // Paints the view and gives the rows read for it.
    static std::pair<int, int> RowsReadToPaint(CCallListView& view, const CCountedRows& rows) {
        // The earlier reads are dropped first, and repaint() paints before it returns, unlike
        // update(), so the range belongs to this one paint.
        rows.ForgetReads();
        view.viewport()->repaint();
        return {rows.m_lowest, rows.m_highest};
    }

private slots:
    void onlyTheRowsInSightAreRead() {
        CCountedRows rows(kRows);
        CCallListView view;
        Place(view, rows);
        const int inSight = InSight(view);
        QVERIFY(inSight >= 5);
        // The scroll bar counts rows, not pixels: its value is the top row, and its maximum the
        // top row at which the last row is just wholly in sight.
        QCOMPARE(view.verticalScrollBar()->maximum(), kRows - inSight);
        // The first row, the second, one in the middle and the last possible top. With 11 rows in
        // sight and top 1, the highest row read may be 11 or 12.
        for (const int top : {0, 1, 499'999, kRows - inSight}) {
            view.scrollTo(rows.index(top, 1), QAbstractItemView::PositionAtTop);
            const auto [lowest, highest] = RowsReadToPaint(view, rows);
            QCOMPARE(lowest, top);
            // the rows in sight, and the one partly in sight below them
            QVERIFY2(highest >= top + inSight - 1 && highest <= top + inSight,
                     qPrintable(QString::number(highest)));
        }
    }

    void geometryAndHitsAgreeWhereverScrolled() {
        CCountedRows rows(kRows);
        CCallListView view;
        Place(view, rows);
        for (const int top : {0, 12'345, kRows - InSight(view)}) {
            view.verticalScrollBar()->setValue(top);
            QCOMPARE(view.rowAt(0), top);
            QCOMPARE(view.rowAt(kRowHeight - 1), top); // the grid line is its row's
            QCOMPARE(view.rowAt(kRowHeight), top + 1);
            // For top 0 this expects -1, which is also the answer for no row, so one check serves
            // both cases.
            QCOMPARE(view.rowAt(-1), top - 1); // out of sight above, as long as there is a row
            // The first two rows and the last one wholly in sight.
            for (const int row : {top, top + 1, top + InSight(view) - 1}) {
                for (int column = 0; column < 3; ++column) {
                    const QModelIndex index = rows.index(row, column);
                    const QRect rect = view.visualRect(index);
                    QCOMPARE(rect.top(), (row - top) * kRowHeight);
                    // The cell's rectangle leaves out the grid line at its bottom and right: 39 of
                    // 40 pixels in height and 89 of 90 in width.
                    QCOMPARE(rect.height(), kRowHeight - 1);
                    QCOMPARE(rect.width(), view.columnWidth(column) - 1);
                    QCOMPARE(view.indexAt(rect.center()), index);
                    QCOMPARE(view.indexAt(rect.topLeft()), index);
                }
            }
        }
        view.scrollToBottom();
        // The first y below the last row. With 11 rows from the top one to the end this is 440: y
        // 439 still hits the last row, and 440 hits none.
        const int bottom = (kRows - view.verticalScrollBar()->value()) * kRowHeight;
        QCOMPARE(view.rowAt(bottom - 1), kRows - 1);
        QCOMPARE(view.rowAt(bottom), -1);
        QVERIFY(!view.indexAt(QPoint(5, bottom)).isValid());
        // The three columns take x from 0 to 269, so 271 is past them although a row lies at that
        // height.
        QVERIFY(!view.indexAt(QPoint(3 * 90 + 1, 0)).isValid()); // right of the columns
    }

    void keysMoveByRowsOrRowsInSightAndScrollTheCurrentRowIntoSight_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        // Pages are kept apart from single rows because the number of rows in sight is not known
        // until the test has its view on screen.
        QTest::addColumn<int>("pages"); // moved down, of InSight(view) rows each
        QTest::addColumn<int>("rowsMore");
        QTest::newRow("PageDown from the top") << 0 << int(Qt::Key_PageDown) << 1 << 1 << 0;
        QTest::newRow("PageDown twice") << 0 << int(Qt::Key_PageDown) << 2 << 2 << 0;
        QTest::newRow("PageUp in the middle") << 500'000 << int(Qt::Key_PageUp) << 1 << -1 << 0;
        // Less than a page is left above, so the move stops at the first row: 2 + 0 - 2 = 0.
        // PageDown from kRows - 3 likewise stops two rows on, at the last one.
        QTest::newRow("PageUp near the top") << 2 << int(Qt::Key_PageUp) << 1 << 0 << -2;
        QTest::newRow("PageDown near the end") << kRows - 3 << int(Qt::Key_PageDown) << 1 << 0 << 2;
        QTest::newRow("Down") << 41 << int(Qt::Key_Down) << 1 << 0 << 1;
        // At either end of the list the key changes nothing: the current row neither leaves the
        // list nor wraps round to the other end.
        QTest::newRow("Up at the top") << 0 << int(Qt::Key_Up) << 1 << 0 << 0;
        QTest::newRow("Down at the end") << kRows - 1 << int(Qt::Key_Down) << 1 << 0 << 0;
    }
    void keysMoveByRowsOrRowsInSightAndScrollTheCurrentRowIntoSight() {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, presses);
        QFETCH(int, pages);
        QFETCH(int, rowsMore);
        CCountedRows rows(kRows);
        CCallListView view;
        Place(view, rows);
        view.setCurrentIndex(rows.index(from, 1));
        // Puts the starting row in sight, so the scrolling checked below is what the key itself
        // brought about.
        view.scrollTo(view.currentIndex());
        for (int i = 0; i < presses; ++i) {
            QTest::keyClick(&view, Qt::Key(key));
        }
        // With 11 rows in sight, PageDown twice from 0 gives 0 + 2 * 11 + 0 = 22. The column must
        // stay 1, and the selection must follow the current row.
        const int expected = from + pages * InSight(view) + rowsMore;
        QCOMPARE(view.currentIndex().row(), expected);
        QCOMPARE(view.currentIndex().column(), 1);
        QCOMPARE(view.GetSelectedRow(), expected);
        const int top = view.verticalScrollBar()->value();
        // The current row has to be wholly in sight; the one cut off at the bottom edge does not
        // count.
        QVERIFY(expected >= top && expected < top + InSight(view));
    }

    void typingFindsNoRowAndReadsNone() {
        // A list's type-ahead looks among the first column's texts, which the call list
        // leaves empty; the texts of the other columns are not searched.
        CCountedRows rows(kRows);
        CCallListView view;
        Place(view, rows);
        view.setCurrentIndex(rows.index(0, 1));
        // Showing the view has already read rows, so these are forgotten before the key. Row 5 has
        // the text "5", so a search through the cells would have something to find, and would
        // leave its reads in the range.
        rows.ForgetReads();
        QTest::keyClicks(&view, "5");
        QCOMPARE(view.currentIndex().row(), 0);
        QCOMPARE(rows.m_highest, -1);
    }

    void rowsAreNeverShorterThanTheFontWithAHeadersMargins() {
        CCountedRows rows(3);
        CCallListView view;
        Place(view, rows);
        QCOMPARE(view.GetRowHeight(), kRowHeight);
        // The least height of a row: one line of the view's font plus the style's header margin
        // above and below.
        const int least = QFontMetrics(view.font()).height() +
                          2 * view.style()->pixelMetric(QStyle::PM_HeaderMargin);
        // Three pixels too few are asked for, and the view raises this to the least height. Row 1
        // beginning at that height shows that the layout uses the raised value too.
        view.SetRowHeight(least - 3);
        QCOMPARE(view.GetRowHeight(), least);
        QCOMPARE(view.visualRect(rows.index(1, 0)).top(), least);
        QFont larger = view.font();
        larger.setPointSize(larger.pointSize() * 2);
        // A change of font alone, with no new call to SetRowHeight, must raise the rows to what
        // the larger font needs.
        view.setFont(larger);
        QCOMPARE(view.GetRowHeight(), QFontMetrics(larger).height() +
                                          2 * view.style()->pixelMetric(QStyle::PM_HeaderMargin));
    }

    void rowsComingAndGoingKeepTheScrollRangeTrue() {
        CCountedRows rows(10);
        CCallListView view;
        Place(view, rows);
        // When the ten rows fit, there is nothing to scroll and the maximum is 0 rather than a
        // negative number.
        QCOMPARE(view.verticalScrollBar()->maximum(), std::max(0, 10 - InSight(view)));
        for (int i = 0; i < 20; ++i) {
            rows.InsertAtTop();
        }
        // 10 + 20 = 30 rows by now; with 11 in sight the last possible top row is 19. The range
        // has to follow the insertions without the view being set up again.
        QCOMPARE(view.verticalScrollBar()->maximum(), 30 - InSight(view));
        // Rows coming in above do not push the view down: it still paints from row 0.
        QCOMPARE(RowsReadToPaint(view, rows).first, 0);
        rows.Clear();
        QCOMPARE(view.verticalScrollBar()->maximum(), 0);
        QCOMPARE(RowsReadToPaint(view, rows).second, -1); // nothing to read, nothing asked
        QVERIFY(!view.indexAt(QPoint(5, 5)).isValid());
    }
};

// The application object has to exist before a widget is made. The result of qExec becomes the
// exit code, so a failed test gives one other than 0.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CCallListViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CCallListViewTest.moc"
