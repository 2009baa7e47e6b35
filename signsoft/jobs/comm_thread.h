#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "signsoft/jobs/send_document.h"
#include "signsoft/jobs/sign_job.h"

class TCommunication;

// The send job: sends the active document to the sign, or to every sign of the target
// group (dialling modems as their entries ask), and reads sign state back. One session
// per sign: link, clear and clock (Send), the document's page files (".emb"), pictures
// and play list "autorun.rdf", then the closing frame.
class TCommThread : public TSignJob {
public:
    enum TJobType {
        jtQuickSend = 0,
        jtSend = 1,
        jtAdjustTime = 2,
        jtReadInfo = 3,
        jtReadSnapshot = 4,
        jtReadBrightness = 5,
        jtReadMaxBrightness = 6,
    };

    TCommThread() = default;
    ~TCommThread() override;

    int JobType = jtQuickSend;
    // The document to send (jobs 0 and 1); the caller keeps it.
    TSendDocument* Document = nullptr;
    // Pictures stored as ".bmp" go to the sign as ".png" (config.ini "ConvertBmpToPng").
    bool ConvertBmpToPng = true;

    // Results of the read jobs.
    std::vector<std::string> InfoLines;
    platform::Bitmap Snapshot;
    std::vector<uint8_t> Brightness;  // at most 159 bytes
    bool BrightnessRead = false;
    uint32_t MaxBrightness = 1000;
    // The last session sent data (it ended with 'z').
    bool DataSent = false;

protected:
    void Execute() override;

private:
    // A file of the document made ready for the signs: a page, a picture or a source.
    struct TReadyFile {
        std::string Name;
        std::vector<uint8_t> Data;
        double Time = 0;  // 0: the time it is sent
    };
    // The files of one schedule source.
    struct TReadySource {
        size_t Index = 0;
        std::vector<TReadyFile> Files;
    };

    // Makes every file of the document ready before the first sign is touched: compiles
    // every page, reads every picture and schedule source and writes the play list, each
    // checked against what a sign holds. Raises the first failure.
    void PrepareDocument();
    void PrepareText();
    void PrepareImage();
    void PrepareSchedule();
    // Compiles count pages on the user-interface thread as prefix + page number + ".emb".
    void PreparePages(TSendPages& pages, int count, const std::string& prefix, std::vector<TReadyFile>& files);
    void AddReady(std::vector<TReadyFile>& files, std::string name, std::vector<uint8_t> data, double time);
    // A failure of the preparation: every sign the job would have served (the first count
    // of signs; the sign of the settings when null) is recorded, none was touched.
    void FailUntouched(const TCommSignList* signs, int count, const std::string& message);

    // One session for sign (the registry's link settings when null).
    void RunSession(const TCommSign* sign);
    void RunJob(TCommunication& link, const TCommSign* sign);
    // Everything PrepareDocument made ready, in the order it goes: the schedule's sources,
    // the pages or the picture, the play list.
    std::vector<const TReadyFile*> FilesToSend() const;
    // Before a send changes the sign: raises a failure that names the sign (label) and the
    // bytes needed and free when the files cannot fit in what the sign has free after its
    // clear (Send) or with the files they replace (Quick Send).
    void CheckRoom(TCommunication& link, const std::string& label);
    // Sends what PrepareDocument made ready.
    void SendDocument(TCommunication& link);
    void SendReady(TCommunication& link, const TReadyFile& file);
    // Marks the document, and the schedule sources made ready, as sent.
    void MarkDocumentSent();

    // What PrepareDocument made ready.
    std::vector<TReadyFile> readyFiles_;     // text pages or the picture
    std::vector<TReadySource> readySources_;  // schedule sources
    TReadyFile playList_;
    bool prepared_ = false;
    // The clock to set for Adjust Time: the registry's choice (now when missing).
    double AdjustTimeValue() const;
};
