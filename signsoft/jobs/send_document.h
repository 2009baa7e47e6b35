#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/core/stream.h"
#include "platform/gdi/bitmap.h"
#include "signsoft/jobs/text_pages.h"
#include "signsoft/schedule/rdf_schedule.h"

// A document as the send job sees it: the text, image and schedule windows implement it
// over their models; the T...SendDocument classes below do it without a window. The job
// calls it on the user-interface thread only, except that it reads the schedule's tree
// from its worker while the previews are paused.
class TSendDocument {
public:
    enum TKind { dkText, dkImage, dkSchedule };

    virtual ~TSendDocument() = default;
    virtual TKind Kind() const = 0;
    // The document's file; its extension names an image's file type.
    virtual std::string FileName() const = 0;
    // Set by the job after a send; the windows clear it on every change. Quick Send
    // leaves a sent document alone.
    virtual bool Sent() const = 0;
    virtual void MarkSent() = 0;
    // A text document's pages.
    virtual TSendPages* TextPages() { return nullptr; }
    // An image document: saves the picture to path in the form its extension names.
    virtual void SavePicture(const std::string& path) { (void)path; }
    // The play list "autorun.rdf"; an image document names its page pageFileName.
    virtual void WritePlayList(platform::Stream& stream, const std::string& pageFileName) = 0;
    // A schedule document: its model, and the pause of its previews during the job.
    virtual TRdfSchedule* Schedule() { return nullptr; }
    virtual void PausePreviews() {}
};

// A message file (".qvt") to send without its window.
class TTextSendDocument : public TSendDocument {
public:
    explicit TTextSendDocument(const std::string& fileName);

    TKind Kind() const override { return dkText; }
    std::string FileName() const override { return fileName_; }
    bool Sent() const override { return sent_; }
    void MarkSent() override { sent_ = true; }
    void ResetSent() { sent_ = false; }
    TSendPages* TextPages() override { return &pages_; }
    // One frame per page (the count of GetPageCount), of the page size.
    void WritePlayList(platform::Stream& stream, const std::string& pageFileName) override;
    TTextPages& Pages() { return pages_; }

private:
    std::string fileName_;
    TTextPages pages_;
    bool sent_ = false;
};

// A picture file (".bmp", ".png", ".jpg", ".gif") to send without its window. A GIF of
// two frames or more is an animation.
class TImageSendDocument : public TSendDocument {
public:
    explicit TImageSendDocument(const std::string& fileName);

    TKind Kind() const override { return dkImage; }
    std::string FileName() const override { return fileName_; }
    bool Sent() const override { return sent_; }
    void MarkSent() override { sent_ = true; }
    void ResetSent() { sent_ = false; }
    // ".png" and ".bmp" are written from the picture; other types are the file's bytes.
    void SavePicture(const std::string& path) override;
    void WritePlayList(platform::Stream& stream, const std::string& pageFileName) override;
    bool Animation() const { return animation_; }

private:
    std::string fileName_;
    platform::Bitmap bitmap_;
    bool animation_ = false;
    int width_ = 0, height_ = 0;
    bool sent_ = false;
};

// A schedule file (".rdf") to send without its window.
class TScheduleSendDocument : public TSendDocument {
public:
    // Raises the load error, also for a file whose tree can be read only in part.
    explicit TScheduleSendDocument(const std::string& fileName, bool convertBmpToPng = true);

    TKind Kind() const override { return dkSchedule; }
    std::string FileName() const override { return fileName_; }
    bool Sent() const override { return sent_; }
    void MarkSent() override { sent_ = true; }
    // The window's reset before a send: sources and the schedule count as not sent.
    void ResetSent();
    // What the window does before a send: marks the sources the schedule uses.
    void BeforeSend() { schedule_.MarkUsedSources(); }
    void WritePlayList(platform::Stream& stream, const std::string& pageFileName) override;
    TRdfSchedule* Schedule() override { return &schedule_; }

private:
    std::string fileName_;
    bool convertBmpToPng_;
    TRdfSchedule schedule_;
    bool sent_ = false;
};

// The lower-cased extension of a path with its dot ("" when none); ".bmp" becomes ".png"
// when convertBmpToPng.
std::string SignPictureExtension(const std::string& path, bool convertBmpToPng);
// A picture file as the sign gets it: a ".bmp" converted to PNG when convertBmpToPng,
// any other file as it is.
std::vector<uint8_t> PrepareSignPicture(const std::string& path, bool convertBmpToPng);
