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
    // One session for sign (the registry's link settings when null).
    void RunSession(const TCommSign* sign);
    void RunJob(TCommunication& link);
    void SendText(TCommunication& link);
    void SendImage(TCommunication& link);
    void SendSchedule(TCommunication& link);
    // Compiles every page on the user-interface thread and sends it as prefix + page
    // number + ".emb"; count pages are sent.
    void SendPages(TCommunication& link, TSendPages& pages, int count, const std::string& prefix);
    void SendNamed(TCommunication& link, const std::string& name, std::vector<uint8_t> data, double dateTime);
    // The clock to set for Adjust Time: the registry's choice (now when missing).
    double AdjustTimeValue() const;
};
