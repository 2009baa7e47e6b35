#pragma once
#include <functional>

class TSignJob;

// How a sign dialog runs the job it made and filled: behind the program's progress window,
// returning once the job's worker ended so that its results can be read
// (TJobRunner::RunJob in the program, a stand-in or a runner of their own in tests).
using TRunSignJob = std::function<void(TSignJob& job)>;
