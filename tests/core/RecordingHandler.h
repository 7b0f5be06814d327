/*
 * Turns each message the handler receives into one journal entry that also holds the receiving
 * thread and whether the looper was locked and dispatching that same message. Without a looper
 * both of those checks record false.
 */
#pragma once

#include "tests/core/Journal.h"
#include "toolkit/app/BHandler.h"
#include "toolkit/app/BLooper.h"

// A handler that writes every message it receives into a journal.
class RecordingHandler : public BHandler {
public:
    RecordingHandler(const char* name, Journal* journal) : BHandler(name), fJournal(journal) {}

    void MessageReceived(BMessage* message) override {
        BLooper* looper = Looper();
        fJournal->Add({Name(), message->what, message->GetInt32("index", -1), find_thread(nullptr),
                       looper != nullptr && looper->IsLocked(),
                       looper != nullptr && looper->CurrentMessage() == message,
                       message->WasDelivered()});
    }

private:
    Journal* fJournal;
};
