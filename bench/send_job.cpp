// Sending a 20-page message to the simulated sign over a pseudo-terminal with protocol
// version 3: once as the send job does it (link, clear and clock, every page compiled on
// the dispatch thread, deflated and sent, the play list, the closing frames), and once as
// bare SendFile calls of the same page files, prebuilt, on a link opened and closed the
// same way. The job should stay within 1.25 times the bare transfer.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "platform/io/synchronize.h"
#include "signsoft/comm/communication.h"
#include "signsoft/comm/create_communication.h"
#include "signsoft/comm/file_transfer.h"
#include "signsoft/jobs/comm_thread.h"
#include "signsoft/jobs/emb_file.h"
#include "signsoft/schedule/play_list.h"
#include "signsoft/sign/sign_address.h"
#include "signsoft/sign/sign_colors.h"
#include "signsoft/text/qvt_file.h"
#include "testsupport/pty_pair.h"
#include "testsupport/sign/protocol_choice.h"
#include "testsupport/sign/sign_file_server.h"
#include "testsupport/sign/simulated_sign.h"

namespace {

constexpr int kPages = 20;

// The sign on a pseudo-terminal, the settings that lead to it and the message to send.
struct Rig {
    Rig() : dir(platform::CreatePrivateTempFolder("bench-send")) {
        ::setenv("LEDSUITE_REGISTRY_DIR", dir.c_str(), 1);
        testsupport::UseProtocolVersion(3);
        PacketPauseMs = 0;
        sign = std::make_unique<testsupport::SimulatedSign>(::dup(pty.MasterFd()));
        sign->SetHandler(server.Handler());
        sign->Start();
        platform::Registry registry;
        registry.OpenKey(RegistryRoot, true);
        registry.WriteString("ComPort", pty.SlavePath());

        TQVEditModel model;
        model.Fonts.Items(0).FaceName = "DejaVu Sans";
        model.Fonts.Items(0).Size = 9;
        model.PageProperties.Width = 160;
        model.PageProperties.Height = 32;
        for (int page = 0; page < kPages; ++page) {
            for (char16_t ch : u"Page " + std::u16string(1, u'A' + page) + u" 12:45 Gate 3")
                if (ch) model.Buffer().Store(ch);
            if (page + 1 < kPages) model.Buffer().Store(qvcell::kPageBreak);
        }
        message = dir + "message.qvt";
        qvt::SaveToFile(model, message);
    }
    ~Rig() {
        sign->Stop();
        SetProtocolChoiceReader(nullptr);
        ::unsetenv("LEDSUITE_REGISTRY_DIR");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::string dir;
    testsupport::PtyPair pty;
    testsupport::SignFileServer server;
    std::unique_ptr<testsupport::SimulatedSign> sign;
    std::string message;
};

void BM_SendJob(benchmark::State& state) {
    Rig rig;
    platform::PlainDispatcher dispatcher;
    TTextSendDocument document(rig.message);
    if (document.Pages().GetPageCount() != kPages) state.SkipWithError(("the message has " + std::to_string(document.Pages().GetPageCount()) + " pages").c_str());
    for (auto _ : state) {
        TCommThread job;
        job.JobType = TCommThread::jtSend;
        job.Document = &document;
        job.Start();
        job.WaitFor(std::chrono::minutes(5));
        if (!job.FailedSigns.empty()) state.SkipWithError("the send failed");
    }
    if (rig.server.File("0019.emb").data.empty()) state.SkipWithError("the pages did not arrive");
}

void BM_BareSendFile(benchmark::State& state) {
    Rig rig;
    TTextSendDocument document(rig.message);
    std::vector<TQVFile> files;
    TPageProperties props;
    document.Pages().GetPageProperties(props);
    for (int page = 0; page < kPages; ++page) {
        platform::MemoryStream stream;
        document.Pages().CompilePage(page, stream);
        TQVFile& file = files.emplace_back();
        file.Name = TextPageFileName(page);
        file.SetData(MakeEmbFile(props.Width, props.Height, SignColorType, false, stream));
        file.Size = static_cast<uint32_t>(file.DataSize());
    }
    platform::MemoryStream rdf;
    document.WritePlayList(rdf, "");
    TQVFile& playList = files.emplace_back();
    playList.Name = "autorun.rdf";
    playList.SetData(rdf.Bytes());
    playList.Size = static_cast<uint32_t>(playList.DataSize());

    for (auto _ : state) {
        auto link = CreateCommunication(nullptr);
        link->Open(true);
        HalfDuplex = true;
        for (const TQVFile& file : files) SendFile(*link, file);
        CloseSession(*link, true);
    }
    if (rig.server.File("0019.emb").data.empty()) state.SkipWithError("the pages did not arrive");
}

}  // namespace

BENCHMARK(BM_SendJob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSendFile)->Unit(benchmark::kMillisecond)->UseRealTime();
