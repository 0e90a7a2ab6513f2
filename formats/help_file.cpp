// The help file writer and reader over byte buffers.
#include "formats/help_file.h"

#include <cstring>

#include "platform/dos/bytes.h"

namespace {

// Only the first failure is stored; a later one leaves it alone, and the stored status is
// returned, so callers see the original cause.
int fail(HelpWriter* w, int status) {
    if (w->status == HELP_OK) w->status = status;
    return w->status;
}

int append_record(HelpWriter* w, const uint8_t* text, int length) {
    // The text is framed by two 2-byte lengths, so a 5-character line takes 9 bytes and an empty
    // line takes 4.
    size_t need = static_cast<size_t>(length) + 4;
    if (w->capacity - w->size < need) return fail(w, HELP_TOO_BIG);
    uint8_t* b = w->bytes + w->size;
    put_le16(b, static_cast<uint16_t>(length));
    if (length) memcpy(b + 2, text, static_cast<size_t>(length));
    put_le16(b + 2 + length, static_cast<uint16_t>(length));
    w->size += need;
    return HELP_OK;
}

// Does nothing when no topic is open, which lets help_begin_topic call it before the first topic
// as well. The end record takes 5 bytes of the buffer.
int end_topic(HelpWriter* w) {
    if (!w->in_topic) return HELP_OK;
    w->in_topic = false;
    const uint8_t form_feed = HELP_TOPIC_END;
    return append_record(w, &form_feed, 1);
}

}  // namespace

void encode_help_index(const HelpFile& index, uint8_t b[HELP_INDEX_SIZE]) {
    put_le16(b, index.topic_count);
    for (int k = 0; k < HELP_MAX_TOPICS; ++k) put_le16(b + 2 + 2 * k, index.topic_offsets[k]);
}

void decode_help_index(const uint8_t b[HELP_INDEX_SIZE], HelpFile* index) {
    index->topic_count = get_le16(b);
    for (int k = 0; k < HELP_MAX_TOPICS; ++k) index->topic_offsets[k] = get_le16(b + 2 + 2 * k);
}

void help_writer_begin(HelpWriter* w, uint8_t* bytes, size_t capacity) {
    memset(w, 0, sizeof *w);
    w->bytes = bytes;
    w->capacity = capacity;
    if (capacity < HELP_INDEX_SIZE) {
        w->status = HELP_TOO_BIG;
        return;
    }
    // The index space is reserved as zeros and filled by help_finish. Until then the topic count
    // reads 0, which help_read_index refuses.
    memset(bytes, 0, HELP_INDEX_SIZE);
    w->size = HELP_INDEX_SIZE;
}

int help_begin_topic(HelpWriter* w) {
    if (w->status != HELP_OK) return w->status;
    // The previous topic's end record must go in first, because the size after it is the offset
    // where the new topic starts.
    if (end_topic(w) != HELP_OK) return w->status;
    if (w->index.topic_count >= HELP_MAX_TOPICS) return fail(w, HELP_TOO_MANY_TOPICS);
    // Topic offsets are 16-bit: a topic must start within the first 64K.
    if (w->size > HELP_MAX_TOPIC_OFFSET) return fail(w, HELP_TOO_BIG);
    w->index.topic_offsets[w->index.topic_count++] = static_cast<uint16_t>(w->size);
    w->in_topic = true;
    return HELP_OK;
}

int help_add_line(HelpWriter* w, const char* text, int length) {
    if (w->status != HELP_OK) return w->status;
    if (!w->in_topic) return fail(w, HELP_NO_TOPIC);
    if (length < 0 || length > HELP_MAX_LINE) return fail(w, HELP_LINE_TOO_LONG);
    // Only the first byte counts, as in help_read_line; a form feed further along is ordinary
    // text.
    if (length > 0 && static_cast<uint8_t>(text[0]) == HELP_TOPIC_END)
        return fail(w, HELP_BAD_LINE);
    return append_record(w, reinterpret_cast<const uint8_t*>(text), length);
}

int help_finish(HelpWriter* w) {
    if (w->status != HELP_OK) return w->status;
    if (w->index.topic_count == 0) return fail(w, HELP_NO_TOPIC);
    if (end_topic(w) != HELP_OK) return w->status;
    encode_help_index(w->index, w->bytes);
    return HELP_OK;
}

int help_read_index(const uint8_t* bytes, size_t size, HelpFile* index) {
    if (size < HELP_INDEX_SIZE) return HELP_SHORT;
    decode_help_index(bytes, index);
    if (index->topic_count < 1 || index->topic_count > HELP_MAX_TOPICS) return HELP_BAD_INDEX;
    // An offset equal to the size passes: that topic has no records, and help_read_line answers
    // HELP_SHORT there.
    for (int k = 0; k < index->topic_count; ++k)
        if (index->topic_offsets[k] < HELP_INDEX_SIZE || index->topic_offsets[k] > size)
            return HELP_BAD_INDEX;
    return HELP_OK;
}

int help_read_line(const uint8_t* bytes, size_t size, size_t offset, HelpLine* line) {
    // These values stand on failure: topic_end is true and next does not move.
    line->text = nullptr;
    line->length = 0;
    line->topic_end = true;
    line->next = offset;
    if (offset > size || size - offset < 2) return HELP_SHORT;
    int length = get_le16(bytes + offset);
    // Subtracting from the size avoids overflow in the sum. With 10 bytes left, the text can have
    // at most 6, since both lengths take 2 each.
    if (size - offset - 2 < static_cast<size_t>(length) + 2) return HELP_SHORT;
    line->text = bytes + offset + 2;
    line->length = length;
    line->topic_end = length > 0 && bytes[offset + 2] == HELP_TOPIC_END;
    line->next = offset + 4 + static_cast<size_t>(length);
    return HELP_OK;
}
