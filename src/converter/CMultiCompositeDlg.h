// The merge dialog ("Multi-Videos Merge", dialog 463): joins stitched MP4 files, in list order, into
// one new MP4 in the output folder without re-encoding. Run modally from the Converter window.
//
// Add appends stitched files (others are refused one by one with a message); Delete removes the
// selected row and renumbers; Start checks that the files can be joined by stream copy (refusing the
// whole merge with a clear message before any work otherwise), writes the concat list into a private
// folder of the user's temporary folder and hands the merge to a worker thread; the window stays
// responsive and the result box appears when the merge ends. The output is named
// "<yyyymmddhhmmss>_merge.mp4" from the local time of Start ("_merge_<n>.mp4" when that name is
// taken).
//
// Threads: the UI thread owns the widgets; the worker only calls the converter and posts
// UM_MERGE_DONE. Closing while a merge runs stops it and waits for the worker.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QDateTime>
#include <QDialog>
#include <QString>

#include "engine/CPlayerEngine.h"

class CButtonEx;
class CListCtrlCl;
class CMessageEvent;
class CUploadDlg;

class CMultiCompositeDlg : public QDialog {
    Q_OBJECT
public:
    // `outputFolder` ends with '/' (or is empty: the process's current folder).
    CMultiCompositeDlg(QWidget* parent, EngineEnvironment environment, QString outputFolder);
    ~CMultiCompositeDlg() override;

    // Appends the stitched ones of `paths` in order; each other path gets its own message.
    void AddFiles(const QStringList& paths);
    // Removes the selected row ("Please select Files." when none is).
    void DeleteSelected();
    // Start as the button does it.
    void OnStart();

    bool Merging() const { return m_merging.load(); }
    QStringList Files() const;
    const QString& LastOutput() const { return m_output; }
    CListCtrlCl* List() const { return m_list; }
    CButtonEx* StartButton() const { return m_start; }
    CButtonEx* AddButton() const { return m_add; }
    CButtonEx* DeleteButton() const { return m_delete; }

    // "<yyyymmddhhmmss>_merge.mp4" in `folder` for `when`; with n > 0 "..._merge_<n>.mp4".
    static QString OutputName(const QString& folder, const QDateTime& when, int n = 0);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void reject() override;

private:
    void OnMessage(const CMessageEvent& m);
    void ChooseFiles();
    void Renumber();
    void RunMerge();
    void OnMergeDone(int result);
    void SetControlsEnabled(bool enabled);
    void StopAndJoin();

    std::unique_ptr<CPlayerEngine> m_engine;
    QString m_outputFolder;
    QString m_output;
    CListCtrlCl* m_list = nullptr;
    CButtonEx* m_min = nullptr;
    CButtonEx* m_close = nullptr;
    CButtonEx* m_add = nullptr;
    CButtonEx* m_delete = nullptr;
    CButtonEx* m_start = nullptr;
    CUploadDlg* m_uploadPanel = nullptr;

    std::thread m_worker;
    std::atomic<bool> m_merging{false};
};
