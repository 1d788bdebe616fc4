// Asks for a new render once the swell-shaping parameters have settled: a control that keeps
// moving never triggers one; the request comes about 110 ms after the last change.
#include "CaptureReverseEngine.h"

namespace
{
// Compares the current parameters with the applied ones to learn whether a render is due, and with
// the last signature to learn whether a control is still moving. A moved signature restarts the
// clock; once it has stood still for this long, the current values become the applied ones and a
// rebuild is requested if there is a capture.
constexpr juce::uint32 settleTimeMs = 110;
} // namespace

// Needs to be called repeatedly: the call that notices a movement sets the clock to now, so it can
// never be the one that applies it.
void CaptureReverseEngine::runRebuildTrigger()
{
    // Each parameter is loaded once, so the values compared, signed and applied are the same even
    // if a control moves during the call.
    const int type = reverbTypeIndex.load();
    const double preDelay = preDelaySeconds.load();
    const double decay = decaySeconds.load();
    const double tone = toneAmount.load();
    const double swell = swellSeconds.load();
    const double sensitivity = sensitivityAmount.load();
    const double gap = gapSeconds.load();
    const int fade = fadeShapeIndex.load();
    const double offset = offsetSeconds.load();
    const double body = bodySeconds.load();
    const bool lowOn = lowCutEnabled.load();
    const double lowFrequency = lowCutFrequency.load();
    const int lowSlope = lowCutSlopeIndex.load();
    const bool highOn = highCutEnabled.load();
    const double highFrequency = highCutFrequency.load();
    const int highSlope = highCutSlopeIndex.load();

    const bool impulseResponseChanged =
        type != appliedReverbType || preDelay != appliedPreDelay || decay != appliedDecay || tone != appliedTone;
    const bool swellChanged = swell != appliedSwellSeconds || sensitivity != appliedSensitivity || gap != appliedGap
                              || fade != appliedFadeShape || offset != appliedOffset || body != appliedBody;
    const bool filterChanged = lowOn != appliedLowCutEnabled || lowFrequency != appliedLowCutFrequency
                               || lowSlope != appliedLowCutSlope || highOn != appliedHighCutEnabled
                               || highFrequency != appliedHighCutFrequency || highSlope != appliedHighCutSlope;

    // Summed in this order, in double precision: the weights only need to make a change visible.
    double signature = type;
    signature += 7.0 * preDelay;
    signature += 13.0 * decay;
    signature += 17.0 * tone;
    signature += 0.001 * swell;
    signature += 0.01 * sensitivity;
    signature += 0.003 * gap;
    signature += 101.0 * fade;
    signature += 0.005 * offset;
    signature += 0.002 * body;
    signature += lowOn ? 311.0 : 0.0;
    signature += 0.0001 * lowFrequency;
    signature += 223.0 * lowSlope;
    signature += highOn ? 317.0 : 0.0;
    signature += 0.00001 * highFrequency;
    signature += 229.0 * highSlope;

    // Settled and already applied: nothing can happen this block, so the clock is not read.
    const bool anyChanged = impulseResponseChanged || swellChanged || filterChanged;
    parametersSettling = anyChanged && capturedLength.load() > 0;
    // Both tests are needed. A decay moved from 2 to 3 and back to 2 before settling matches the
    // applied value, but its signature differs from the stored one, which must still be updated.
    if (! anyChanged && signature == paramSignature)
        return;

    const juce::uint32 now = millisecondClock();
    if (signature != paramSignature)
    {
        paramSignature = signature;
        paramSignatureMs = now;
    }

    // Unsigned subtraction survives the counter's wrap: from 4294967290 to 104 is 110 ms, which
    // counts as settled.
    if ((juce::uint32) (now - paramSignatureMs) < settleTimeMs)
        return;

    // The applied values are updated even without a capture, so a capture made later does not set
    // off a rebuild for an old change.
    if (impulseResponseChanged)
    {
        appliedReverbType = type;
        appliedPreDelay = preDelay;
        appliedDecay = decay;
        appliedTone = tone;
    }

    if (swellChanged)
    {
        appliedSwellSeconds = swell;
        appliedSensitivity = sensitivity;
        appliedGap = gap;
        appliedFadeShape = fade;
        appliedOffset = offset;
        appliedBody = body;
    }

    if (filterChanged)
    {
        appliedLowCutEnabled = lowOn;
        appliedLowCutFrequency = lowFrequency;
        appliedLowCutSlope = lowSlope;
        appliedHighCutEnabled = highOn;
        appliedHighCutFrequency = highFrequency;
        appliedHighCutSlope = highSlope;
    }

    // The wait is over whether or not a rebuild follows; the next change raises the flag again.
    parametersSettling = false;
    if (anyChanged && capturedLength.load() > 0)
        requestRebuild();
}
