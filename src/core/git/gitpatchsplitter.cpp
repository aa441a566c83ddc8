#include "gitpatchsplitter.h"

#include <algorithm>

namespace {

const QByteArray sectionStart = QByteArrayLiteral("diff --git ");

// Git quotes a name in a header line when it holds a control character, a quote, a backslash or
// (by default) a byte above 0x7f; names without any of those appear as they are.
bool appearsUnquoted(const QByteArray &path)
{
    for (const char c : path) {
        const auto byte = uchar(c);
        if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\')
            return false;
    }
    return true;
}

// The section's first line names the record's new path last ("…/b/{path}" or "… {path}" without
// prefixes), as far as that can be seen without unquoting.
bool headerNames(const QByteArray &section, const QByteArray &path)
{
    if (!appearsUnquoted(path))
        return true;
    const qsizetype newline = section.indexOf('\n');
    const QByteArrayView header = QByteArrayView(section).first(newline < 0 ? section.size() : newline);
    if (!header.endsWith(path) || header.size() <= path.size())
        return false;
    const char before = header.at(header.size() - path.size() - 1);
    return before == '/' || before == ' ';
}

// The path as git writes it in quotes, without them: C escapes, and octal for the other control
// bytes and (with core.quotePath, the default) for bytes above 0x7f.
QByteArray quotedPath(const QByteArray &path, bool octalAboveAscii)
{
    QByteArray quoted;
    for (const char c : path) {
        const auto byte = uchar(c);
        switch (c) {
        case '\a':
            quoted += "\\a";
            continue;
        case '\b':
            quoted += "\\b";
            continue;
        case '\t':
            quoted += "\\t";
            continue;
        case '\n':
            quoted += "\\n";
            continue;
        case '\v':
            quoted += "\\v";
            continue;
        case '\f':
            quoted += "\\f";
            continue;
        case '\r':
            quoted += "\\r";
            continue;
        case '"':
            quoted += "\\\"";
            continue;
        case '\\':
            quoted += "\\\\";
            continue;
        default:
            break;
        }
        if (byte < 0x20 || byte == 0x7f || (octalAboveAscii && byte >= 0x80))
            quoted += '\\' + QByteArray::number(byte, 8).rightJustified(3, '0');
        else
            quoted += c;
    }
    return quoted;
}

// The section's first line ends with the path after the "b/" prefix, as git writes it plainly
// or in quotes, either way of quoting the bytes above ASCII.
bool headerNamesExactly(const QByteArray &section, const QByteArray &path)
{
    const qsizetype newline = section.indexOf('\n');
    const QByteArrayView header = QByteArrayView(section).first(newline < 0 ? section.size() : newline);
    return header.endsWith(QByteArray(" b/" + path))
           || header.endsWith(QByteArray(" \"b/" + quotedPath(path, true) + '"'))
           || header.endsWith(QByteArray(" \"b/" + quotedPath(path, false) + '"'));
}

// The section's "index {source}..{destination}" line, if it has one before its first hunk, names
// an abbreviation of the record's source object.
bool indexLineFits(const QByteArray &section, const QByteArray &sourceId)
{
    qsizetype line = section.indexOf('\n');
    while (line >= 0 && line + 1 < section.size()) {
        const QByteArrayView rest = QByteArrayView(section).sliced(line + 1);
        if (rest.startsWith("@@") || rest.startsWith("--- ") || rest.startsWith("Binary files "))
            return true;
        if (rest.startsWith("index ")) {
            const qsizetype dots = rest.indexOf("..");
            if (dots < 0)
                return false;
            const QByteArrayView source = rest.sliced(6, dots - 6);
            return !source.isEmpty() && QByteArrayView(sourceId).startsWith(source);
        }
        line = section.indexOf('\n', line + 1);
    }
    return true;
}

} // namespace

GitPatchSplitter::GitPatchSplitter(qint64 sectionLimit)
    : m_limit(sectionLimit)
{
}

void GitPatchSplitter::feed(const char *data, qsizetype size)
{
    m_pending.append(data, size);
    if (!m_inPatch)
        feedRaw();
    if (m_inPatch)
        feedPatch();
}

void GitPatchSplitter::feedRaw()
{
    qsizetype offset = 0;
    while (!m_inPatch && offset < m_pending.size()) {
        if (m_pathsWanted == 0 && m_pending.at(offset) != ':') {
            // The raw part ends with an empty record; without one the patch begins at once.
            if (m_pending.at(offset) == '\0')
                ++offset;
            m_inPatch = true;
            break;
        }
        const qsizetype end = m_pending.indexOf('\0', offset);
        if (end < 0)
            break;
        const QByteArray token = m_pending.mid(offset, end - offset);
        offset = end + 1;
        if (m_pathsWanted == 0) {
            // ":100644 100644 {id} {id} M" — the status may carry a score (R086).
            const QList<QByteArray> fields = token.mid(1).split(' ');
            Record record;
            if (fields.size() != 5 || fields.at(4).isEmpty()) {
                m_malformed = true;
            } else {
                record.sourceMode = fields.at(0);
                record.destinationMode = fields.at(1);
                record.sourceId = fields.at(2);
                record.destinationId = fields.at(3);
                record.status = fields.at(4).at(0);
            }
            m_records.append(record);
            m_pathsWanted = record.status == 'R' || record.status == 'C' ? 2 : 1;
        } else {
            // A rename or copy names its source first; every other record names one path.
            Record &record = m_records.last();
            if (record.sourcePath.isNull())
                record.sourcePath = token;
            record.destinationPath = token;
            --m_pathsWanted;
        }
    }
    m_pending.remove(0, offset);
}

void GitPatchSplitter::appendToSection(const char *data, qsizetype size)
{
    if (m_sections.isEmpty()) {
        m_malformed = true; // text before the first section
        return;
    }
    Section &section = m_sections.last();
    section.size += size;
    const qint64 room = m_limit - section.bytes.size();
    if (room > 0)
        section.bytes.append(data, qsizetype(std::min<qint64>(room, size)));
}

void GitPatchSplitter::feedPatch()
{
    qsizetype offset = 0;
    while (offset < m_pending.size()) {
        if (m_atLineStart) {
            const qsizetype available = m_pending.size() - offset;
            const QByteArrayView rest(m_pending.constData() + offset, available);
            if (available < sectionStart.size() && !rest.contains('\n') && sectionStart.startsWith(rest))
                break; // cannot tell yet whether a section starts here
            if (rest.startsWith(sectionStart))
                m_sections.append(Section{});
        }
        const qsizetype newline = m_pending.indexOf('\n', offset);
        const qsizetype end = newline < 0 ? m_pending.size() : newline + 1;
        appendToSection(m_pending.constData() + offset, end - offset);
        m_atLineStart = newline >= 0;
        offset = end;
    }
    m_pending.remove(0, offset);
}

bool GitPatchSplitter::finish()
{
    if (!m_inPatch && m_pending.isEmpty() && m_pathsWanted == 0)
        m_inPatch = true; // no records, no patch
    if (m_inPatch && !m_pending.isEmpty()) {
        appendToSection(m_pending.constData(), m_pending.size());
        m_pending.clear();
    }
    if (m_malformed || !m_inPatch || m_pathsWanted != 0)
        return false;
    qsizetype next = 0;
    if (m_sectionsOptional) {
        for (Record &record : m_records) {
            const qsizetype wanted = record.status == 'T' ? 2 : 1;
            qsizetype taken = 0;
            // A type change's second section adds the new object, from none.
            while (taken < wanted && next + taken < m_sections.size()
                   && headerNamesExactly(m_sections.at(next + taken).bytes, record.destinationPath)
                   && (taken > 0 || indexLineFits(m_sections.at(next).bytes, record.sourceId)))
                ++taken;
            if (taken != 0 && taken != wanted)
                return false;
            record.firstSection = next;
            record.sectionCount = taken;
            next += taken;
        }
        return next == m_sections.size();
    }
    for (Record &record : m_records) {
        record.firstSection = next;
        record.sectionCount = record.status == 'T' ? 2 : 1;
        next += record.sectionCount;
        if (next > m_sections.size())
            return false;
        for (qsizetype i = record.firstSection; i < next; ++i) {
            if (!headerNames(m_sections.at(i).bytes, record.destinationPath))
                return false;
        }
    }
    return next == m_sections.size();
}

void GitPatchSplitter::releaseSections(const Record &record)
{
    for (qsizetype s = record.firstSection; s < record.firstSection + record.sectionCount; ++s)
        m_sections[s].bytes = QByteArray();
}

void GitPatchSplitter::appendPatch(const Record &record, QByteArray &patch, qint64 &size, qint64 limit) const
{
    for (qsizetype s = record.firstSection; s < record.firstSection + record.sectionCount; ++s) {
        const Section &section = m_sections.at(s);
        if (size + section.size <= limit)
            patch += section.bytes;
        size += section.size;
    }
}
