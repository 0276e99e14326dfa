// The call list's rows (state, item data, texts through the record array), the status
// pictures cut from bitmap 131, and the view's selection helpers.
#include "ui/CCallListModel.h"
#include "calls/CCallRec.h"
#include "calls/CCallRecArray.h"
#include "platform/Cp1251.h"
#include "ui/CCallListView.h"
#include "ui/CImageList.h"
#include "ui/Resources.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <vector>

namespace {

// Passed with every state in these tests, so the model takes over the picture bits alone and
// leaves any other bit of the state out.
constexpr unsigned kMask = CCallListModel::LVIS_STATEIMAGEMASK;

// Shifts a status up to where the list state keeps its picture number, so a row put in with
// State(4) gives 4 from GetStateImage.
unsigned State(unsigned status) {
    return status << CCallListModel::STATE_IMAGE_SHIFT;
}

// The record's number is the array's size before the call, and the tests use that number as item
// data: the first record added is 0, the second 1.
void AddRecord(CCallRecArray& recs, const char* date, const char* text) {
    CCallRec rec;
    rec.SetDateTime(date);
    rec.SetErrorText(text, 0);
    recs.Add(rec);
}

} // namespace

class CCallListModelTest : public QObject {
    Q_OBJECT

private:
    // Filled once by initTestCase, which QtTest runs before the other slots, and read by each
    // model built here. If the loading fails there, QtTest runs none of the tests.
    CImageList m_images;

private slots:
    void initTestCase() {
        QVERIFY(m_images.Create(LoadBitmapResource(IDB_STATUS), 16, QColor(0x80, 0x80, 0x80)));
    }

    // Picture numbers start at 1, as the statuses do, so 0 and 7 lie just outside the six and must
    // give a null picture.
    void statusPicturesAreSixWithTheGreyTransparent() {
        QCOMPARE(m_images.GetImageCount(), 6);
        for (int status = 1; status <= 6; ++status) {
            const QImage picture = m_images.GetStateImage(status).toImage();
            QCOMPARE(picture.size(), QSize(16, 16));
            QCOMPARE(qAlpha(picture.pixel(0, 0)), 0); // every picture's corner is background
            // Counts the pixels that are not wholly transparent, out of 16 * 16 = 256. More than
            // 20 are asked for, so a picture that came out blank, or nearly so, fails under its
            // status number.
            int painted = 0;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    painted += qAlpha(picture.pixel(x, y)) != 0 ? 1 : 0;
                }
            }
            QVERIFY2(painted > 20, qPrintable(QString("status %1").arg(status)));
        }
        QVERIFY(m_images.GetStateImage(0).isNull());
        QVERIFY(m_images.GetStateImage(7).isNull());
        // the pictures differ from each other
        for (int a = 1; a <= 6; ++a) {
            // Starting at a + 1 compares each pair once and no picture with itself: 5 + 4 + 3 + 2
            // + 1 = 15 pairs.
            for (int b = a + 1; b <= 6; ++b) {
                QVERIFY(m_images.GetStateImage(a).toImage() != m_images.GetStateImage(b).toImage());
            }
        }
    }

    void rowsGoToTheTopOrTheEndAndKeepTheirItemData() {
        CCallRecArray recs;
        AddRecord(recs, "01.01.2024 10:00", "*** a");
        AddRecord(recs, "01.01.2024 11:00", "*** b");
        AddRecord(recs, "01.01.2024 12:00", "*** c");
        CCallListModel model(recs, m_images);
        // The spy has to be there before the first insertion, or the count of three further down
        // would come out short.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QCOMPARE(model.InsertItem(0, State(1), kMask), 0);
        // InsertItem takes a position and a state but no item data. The record number is set
        // afterwards on the row that InsertItem returned, here row 0.
        model.SetItemData(0, 0);
        QCOMPARE(model.InsertItem(0, State(4), kMask), 0); // above the first
        model.SetItemData(0, 1);
        // Position 99 is past the two rows there, so the row goes to the end and its real number,
        // 2, comes back. The item data from top to bottom is then 1, 0, 2.
        QCOMPARE(model.InsertItem(99, State(6) | 0x0003, kMask), 2); // the end; other bits dropped
        model.SetItemData(2, 2);
        QCOMPARE(inserted.count(), 3);
        QCOMPARE(model.GetItemCount(), 3);
        QCOMPARE(model.GetItemData(0), 1u);
        QCOMPARE(model.GetItemData(1), 0u);
        QCOMPARE(model.GetItemData(2), 2u);
        QCOMPARE(model.GetStateImage(0), 4);
        // Read with the wide mask 0xFFFF, which would show the 0x0003 handed to InsertItem had it
        // been kept.
        QCOMPARE(model.GetItemState(2, 0xFFFF), State(6));
        // Row 0 carries item data 1, so its date is that of record 1, 11:00. Had the row number
        // been used instead, 10:00 of record 0 would appear.
        QCOMPARE(model.data(model.index(0, 1), Qt::DisplayRole).toString(),
                 QString("01.01.2024 11:00"));
        // The first column has no text; it gives a picture through the decoration role, as the
        // next check shows for row 1, put in with status 1.
        QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole), QVariant());
        QCOMPARE(model.data(model.index(1, 0), Qt::DecorationRole).value<QPixmap>().toImage(),
                 m_images.GetStateImage(1).toImage());
        QCOMPARE(model.data(model.index(2, 0), CCallListModel::ItemDataRole).toUInt(), 2u);
        // the row that shows a record, out of the newest-first order
        QCOMPARE(model.FindItem(0), 1);
        QCOMPARE(model.FindItem(1), 0);
        QCOMPARE(model.FindItem(2), 2);
        QCOMPARE(model.FindItem(3), -1);

        // The state of a row already in the list can be replaced, and its picture number follows
        // from the new state bits.
        model.SetItemState(1, State(5), kMask);
        QCOMPARE(model.GetStateImage(1), 5);
    }

    void itemDataOutsideTheArrayShowsNothing() {
        CCallRecArray recs;
        CCallListModel model(recs, m_images);
        model.InsertItem(0, State(1), kMask);
        // The record array is empty, so 7 points at nothing. The model must notice this when asked
        // for a text and give an empty QVariant instead of reading past the array.
        model.SetItemData(0, 7);
        QCOMPARE(model.data(model.index(0, 2), Qt::DisplayRole), QVariant());
        // The 0 for a missing row is also the number of the first record, so a caller cannot tell
        // the two apart by the value alone.
        QCOMPARE(model.GetItemData(5), 0u); // no such row
    }

    void aBatchTellsTheViewOnce() {
        CCallRecArray recs;
        CCallListModel model(recs, m_images);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // From here to EndUpdate the model holds back its row signals. A view hears of the whole
        // change through a single modelReset, not through a thousand insertions.
        model.BeginUpdate();
        // Emptying the list inside the batch must not send a reset of its own, or the count below
        // would be 2.
        model.DeleteAllItems();
        for (int i = 0; i < 1000; ++i) {
            model.InsertItem(0, State(1), kMask);
            model.SetItemData(0, static_cast<std::uint32_t>(i));
        }
        model.EndUpdate();
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.GetItemCount(), 1000);
        // Each row went in at the top and pushed the earlier ones down, so number i ends at row
        // 999 - i: 999 at row 0, and 0 at row 999.
        QCOMPARE(model.GetItemData(0), 999u);
        QCOMPARE(model.FindItem(999), 0);
        QCOMPARE(model.FindItem(0), 999);
        QCOMPARE(model.FindItem(1000), -1);
    }

    // The rows of a loaded log put in at once are the rows that inserting each at the top
    // gives, with its record's status picture (a note, a mark, an error record); rows added
    // afterwards at the top, at the end and in between grow the block around them.
    void recordRowsAtOnceAreTheRowsOneByOne() {
        CCallRecArray recs;
        for (int i = 0; i < 3000; ++i) {
            CCallRec rec;
            rec.SetDateTime("01.01.2024 10:00");
            rec.SetErrorText("*** e", 0);
            rec.SetStatus(CALL_ERROR);
            // The note is tried first, so a number divisible by both, such as 1015 = 7 * 145 = 5 *
            // 203, gets a note and not the other status. Record 1000 divides by 5 but not by 7 and
            // becomes CALL_FORGETTABLE.
            if (i % 7 == 0) {
                rec.SetNote("n");
            } else if (i % 5 == 0) {
                rec.SetStatus(CALL_FORGETTABLE);
            }
            recs.Add(rec);
        }
        CCallListModel oneByOne(recs, m_images);
        CCallListModel atOnce(recs, m_images);
        // Begins at the same record that InsertRecordRows is given below; the records before 1000
        // get no row in either model.
        for (std::size_t i = 1000; i < recs.GetSize(); ++i) {
            oneByOne.InsertItem(0, State(recs.GetStatus(i)), kMask);
            oneByOne.SetItemData(0, static_cast<std::uint32_t>(i));
        }
        QSignalSpy inserted(&atOnce, &QAbstractItemModel::rowsInserted);
        atOnce.InsertRecordRows(1000);
        // One signal covers the whole block. Its arguments 1 and 2 are the first and last new row:
        // 3000 - 1000 = 2000 records make rows 0 to 1999.
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.front().at(1).toInt(), 0);
        QCOMPARE(inserted.front().at(2).toInt(), 1999);
        // A start equal to the array's size leaves an empty range, which must not be announced as
        // an insertion.
        atOnce.InsertRecordRows(recs.GetSize()); // none: nothing told
        QCOMPARE(inserted.count(), 1);
        for (CCallListModel* model : {&oneByOne, &atOnce}) {
            // Both models get the same 900 rows, which brings 2000 to 2900. The item data from
            // 5000, 6000 and 7000 up lies above the record numbers, so a row in the wrong place
            // shows where it came from.
            for (std::uint32_t i = 0; i < 300; ++i) {
                model->InsertItem(0, State(1), kMask);
                model->SetItemData(0, 5000 + i);
                const int end = model->InsertItem(model->GetItemCount(), State(3), kMask);
                model->SetItemData(end, 6000 + i);
                // The middle is taken after the top and end rows are in: in the first round 2002 /
                // 2 = 1001, well inside the loaded block.
                const int middle = model->InsertItem(model->GetItemCount() / 2, State(2), kMask);
                model->SetItemData(middle, 7000 + i);
            }
        }
        QCOMPARE(atOnce.GetItemCount(), 2900);
        for (int row = 0; row < atOnce.GetItemCount(); ++row) {
            QCOMPARE(atOnce.GetItemData(row), oneByOne.GetItemData(row));
            QCOMPARE(atOnce.GetItemState(row, 0xFFFF), oneByOne.GetItemState(row, 0xFFFF));
        }
        // The 300 rows put in at the top stand above the block, and the middle ones went in
        // further down. Row 300 is therefore the block's first row, with the newest record, 2999.
        QCOMPARE(atOnce.GetItemData(300), 2999u);
        QCOMPARE(atOnce.GetStateImage(300), static_cast<int>(recs.GetStatus(2999)));
        QCOMPARE(atOnce.FindItem(1000), oneByOne.FindItem(1000));
    }

    // A loaded log's rows, whether the list still keeps them as one block or has turned them
    // into rows of their own, read as rows put in one by one after every change: pictures that
    // follow their records' statuses, new calls at the top, a row among them, item data
    // changed, a row found by its record.
    void loadedRowsReadAsRowsPutInOneByOne() {
        CCallRecArray recs;
        for (int i = 0; i < 50; ++i) {
            AddRecord(recs, "01.01.2024 10:00", "*** e");
            // The statuses run 1 to 5 and start again, so neighbouring records differ and a
            // picture taken from the wrong record shows up.
            recs[static_cast<std::size_t>(i)].SetStatus(static_cast<std::uint8_t>(1 + i % 5));
        }
        // A change is a function of the model, so exactly the same calls can be made on both
        // lists; its text names the step when a check fails.
        struct CStep {
            const char* what;
            std::function<void(CCallListModel&)> change;
        };
        const std::vector<CStep> steps = {
            {"nothing yet", [](CCallListModel&) {}},
            {"the picture a row shows already",
             [&](CCallListModel& m) { m.SetStateImage(30, recs.GetStatus(m.GetItemData(30))); }},
            {"the same item data again",
             [](CCallListModel& m) { m.SetItemData(12, m.GetItemData(12)); }},
            {"a call at the top",
             [](CCallListModel& m) {
                 // 60 is past the 50 records, so the new row cannot be mistaken for a loaded one
                 // when FindItem looks for it.
                 m.InsertItem(0, State(2), kMask);
                 m.SetItemData(0, 60);
             }},
            {"another picture for a loaded row", [](CCallListModel& m) { m.SetStateImage(40, 6); }},
            {"a row among the loaded ones",
             [](CCallListModel& m) { m.SetItemData(m.InsertItem(20, State(3), kMask), 70); }},
            {"a row at the end",
             [](CCallListModel& m) {
                 // The inner InsertItem runs first and returns the number of the new last row,
                 // which is where the item data then goes.
                 m.SetItemData(m.InsertItem(m.GetItemCount(), State(1), kMask), 80);
             }},
            {"other item data for a row", [](CCallListModel& m) { m.SetItemData(45, 7); }},
        };
        // Each step on a freshly loaded list, and all steps in turn on one list.
        for (std::size_t upTo = 0; upTo < steps.size(); ++upTo) {
            // Alone, k starts at upTo and one step is made on a new list. In turn, k starts at 0,
            // so for upTo = 3 steps 0, 1, 2 and 3 are made one after another on the same list.
            for (const bool alone : {true, false}) {
                CCallListModel oneByOne(recs, m_images);
                // Records 10 to 49 make 40 rows, newest first, so before any step row r shows
                // record 49 - r. InsertRecordRows(10) must give the same.
                for (std::size_t i = 10; i < recs.GetSize(); ++i) {
                    oneByOne.InsertItem(0, State(recs.GetStatus(i)), kMask);
                    oneByOne.SetItemData(0, static_cast<std::uint32_t>(i));
                }
                CCallListModel loaded(recs, m_images);
                loaded.InsertRecordRows(10);
                for (std::size_t k = alone ? upTo : 0; k <= upTo; ++k) {
                    steps[k].change(oneByOne);
                    steps[k].change(loaded);
                }
                const QString what =
                    QString("%1%2").arg(steps[upTo].what, alone ? "" : ", in turn");
                // The counts are compared first, so the loop over the rows reads the same range in
                // both lists.
                QVERIFY2(loaded.GetItemCount() == oneByOne.GetItemCount(), qPrintable(what));
                for (int row = 0; row < loaded.GetItemCount(); ++row) {
                    QVERIFY2(loaded.GetItemData(row) == oneByOne.GetItemData(row),
                             qPrintable(what));
                    QVERIFY2(loaded.GetItemState(row, 0xFFFF) == oneByOne.GetItemState(row, 0xFFFF),
                             qPrintable(what));
                }
                // The range takes in records without a row (0 to 9), loaded ones (10 to 49), the
                // added 60, 70 and 80, and numbers never given out. The two lists must agree on
                // what is not found as well.
                for (std::uint32_t data = 0; data < 90; ++data) {
                    QVERIFY2(loaded.FindItem(data) == oneByOne.FindItem(data), qPrintable(what));
                }
            }
        }
    }

    void viewSelectsOneWholeRow() {
        CCallRecArray recs;
        AddRecord(recs, "01.01.2024 10:00", "*** a");
        AddRecord(recs, "01.01.2024 11:00", "*** b");
        CCallListModel model(recs, m_images);
        for (std::uint32_t i = 0; i < 2; ++i) {
            model.InsertItem(0, State(4), kMask);
            model.SetItemData(0, i);
        }
        // Declared after the model, so it is destroyed before the model it shows.
        CCallListView view;
        view.setModel(&model);
        QCOMPARE(view.GetSelectedRow(), -1);
        // The mark moves the current row but selects nothing: GetSelectedRow stays at -1 while the
        // current index is on row 1.
        view.SetSelectionMark(1);
        QCOMPARE(view.GetSelectedRow(), -1);
        QCOMPARE(view.currentIndex().row(), 1);
        view.SelectRow(1);
        QCOMPARE(view.GetSelectedRow(), 1);
        QVERIFY(view.selectionModel()->isRowSelected(1, {}));
        // Selecting another row drops the earlier one, so there is one selected row at most; -1
        // then clears the selection.
        view.SelectRow(0);
        QCOMPARE(view.GetSelectedRow(), 0);
        QVERIFY(!view.selectionModel()->isRowSelected(1, {}));
        view.SelectRow(-1);
        QCOMPARE(view.GetSelectedRow(), -1);
    }
};

// Creates the application object before the tests run, which the pixmaps and the view cannot do
// without.
QTEST_MAIN(CCallListModelTest)

#include "CCallListModelTest.moc"
