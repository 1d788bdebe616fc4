// The offline render that turns the snapshot into the swell, on the rebuild thread.
#include "CaptureReverseEngine.h"

void CaptureReverseEngine::doRebuild()
{
    if (renderStartedHook)
        renderStartedHook();

    // The reversed-reverb render itself is not built yet: every render publishes an empty swell,
    // which plays nothing.
    pendingWordOnset = -1;
    pendingWordStart = -1;
    pendingSwellLength = 0;
}
