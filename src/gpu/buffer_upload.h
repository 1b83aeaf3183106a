// UnlockBuffer: a host buffer record's data copy onto its GPU buffer.
#pragma once

struct GuestBuffer;

// Uploads the record's data copy (byte size at its size field) into its
// plume buffer. Not staged (the render thread's UploadBuffer commands): a
// temporary upload buffer is filled and copied on the frame's command list
// between buffer barriers, and handed to the frame slot for destruction.
// Staged (game threads) comes with the staging memory: until then a staged
// call uploads nothing. Null records and records without a buffer or data
// do nothing.
void UnlockBuffer(GuestBuffer* buffer, bool staged);
