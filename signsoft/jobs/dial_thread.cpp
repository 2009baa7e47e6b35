#include "signsoft/jobs/dial_thread.h"

#include <thread>

#include "platform/io/synchronize.h"
#include "signsoft/base/qvapp_exception.h"
#include "signsoft/base/scope_exit.h"
#include "signsoft/comm/active_link.h"
#include "signsoft/comm/communication.h"
#include "signsoft/comm/create_communication.h"
#include "signsoft/jobs/modem_dialer.h"

TDialThread::TDialThread()
    : thread_([this](platform::Thread&) {
          try {
              Execute();
          } catch (...) {
          }
          // The end handler runs on the user-interface thread, as a status change does.
          try {
              if (!Detached && OnTerminate) platform::Synchronize([this] {
                  if (!Detached) OnTerminate(*this);
              });
          } catch (...) {
          }
      }) {}

TDialThread::~TDialThread() {
    thread_.Terminate();
    thread_.WaitFor(std::chrono::hours(1));
}

std::string TDialThread::StatusText() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void TDialThread::SetStatus(const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        status_ = text;
    }
    if (Detached || !OnStatus) return;
    platform::Synchronize([this, text] {
        if (!Detached) OnStatus(text);
    });
}

void TDialThread::Execute() {
    result_ = drNothing;
    auto terminated = [this] { return Terminated(); };
    bool holding = false;
    // A link that no call keeps goes back however the dialogue ends.
    TScopeExit release([&holding] {
        if (holding && !ModemConnected) ActiveCommunication.Free();
    });
    try {
        TCommunication* link = nullptr;
        if (ModemConnected && (link = ActiveCommunication.Get())) {
            // The call's own link: the dialler opened it and no job runs beside this dialogue.
            holding = true;
            if (!HangUpMode) {
                result_ = drConnected;  // the call is up already
                return;
            }
        } else {
            ModemConnected = false;  // a call without its link is no call
            const TLinkSettings settings = TLinkSettings::Read();
            std::unique_ptr<TCommunication> fresh = CreateCommunication(nullptr);
            // A job's link is waited for, never freed under it.
            link = ActiveCommunication.Take(std::move(fresh), terminated);
            holding = true;
            try {
                link->Open(false);
            } catch (const EQvappException& e) {
                if (e.Code() == qeUserBreak) throw;
                throw platform::Exception("Can not open " + settings.ComPort + ".");
            } catch (const std::exception&) {
                throw platform::Exception("Can not open " + settings.ComPort + ".");
            }
        }
        link->SetTimeout(DefaultTimeout);
        if (HangUpMode) {
            ModemHangUp(
                *link, [this](const std::string& text) { SetStatus(text); },
                [this](int ms) {
                    if (GuardWait)
                        GuardWait(ms);
                    else
                        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                });
            result_ = drHungUp;
        } else if (IsConnectLine(
                       ModemDial(*link, PhoneNumber, [this](const std::string& text) { SetStatus(text); }, terminated))) {
            result_ = drConnected;
        }
    } catch (const std::exception& e) {
        SetStatus(e.what());
    }
}
