#pragma once

// The tag table: the user fields (slots 0-255, the field ids) with their tag trees, the 15
// built-in fields that show file properties (PropertyFields.h), and the role table that says
// which user field plays which fixed role (FieldRoles.h). It lives in Tag.tab in the database
// folder; a template Tag.tab shipped with each language seeds a new database and upgrades old ones.
//
// Tag.tab (little-endian; version 1.1 is written, 1.0 and 1.1 are read): a 256-byte header with
// the text "Avren 1.1 tag table file" (or "Avren 1.0 tag table file") and zero bytes, u16 field
// count (not 0), u16 field slot count N (at most 256), N field slots, and in version 1.1 the role
// table (256 x i32). A field slot: a marker byte (1 a field, 0 empty), the name (256 bytes, NUL
// ended), an image record for the icon (a width of 0 or 0xFFFF is the 2-byte absent record), u16
// tag slot count M, u32 flags, u16 first top-level tag, then M tag slots: a marker byte (1 a tag,
// anything else empty) and the tag: name (256 bytes), 4 bytes without meaning, u16 own index, u16
// parent, u16 next sibling, u16 first child, then its icon record. A tag lands in the slot its
// own index names.
//
// Field flag bits: 0x1 default field (cannot be deleted; kept by the upgrade), 0x20 reset field;
// the others belong to the browser's menus and dialogs. No lock of its own: the library
// serialises changes.

#include "Main/core/util/PointerArray.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagField.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CImageBase;
class CMediaTable;
struct LanguageModule;

// A built-in field: its name (a UI text), id 256-270 and flag word.
class CSystemField
{
public:
    std::string name;
    std::int32_t id = 0;
    std::uint32_t flags = 0;
};

class CTagTable
{
public:
    static constexpr int kMaxFields = 256;
    static constexpr std::uint32_t kDefaultFlag = 0x1;
    static constexpr std::uint16_t kNone = CTagField::kNone;

    // Empty user fields, the built-in fields named from the language module (may be null), the
    // identity role table, no template path, no media table.
    CTagTable(const char* path, LanguageModule* resource);
    ~CTagTable();
    CTagTable(const CTagTable&) = delete;
    CTagTable& operator=(const CTagTable&) = delete;

    // Reads Tag.tab, first copying the template there when the file is missing: 1, with
    // `wasVersion10` (when given) telling whether the file was version 1.0. Raises EMyUserDataError
    // (code 0) for a file that cannot be opened, cut short, or damaged (a count, own index or link
    // out of range or none where one is needed, two tags in one slot, a link that makes a cycle or
    // joins two chains); the table is then as it was. A version-1.0 file keeps the role table.
    int Load(int* wasVersion10 = nullptr);
    // Writes the table as `folder`/Tag.tab, or to its own path when the folder is null. The new file
    // is written beside the old one, flushed, and renamed over it only when complete: 1, or 0 with
    // the old file untouched. The export form writes the folder-path field (role 7 of the table's
    // own role table) without tags. A table without user fields stores a field count of 1, as the
    // reader refuses 0.
    int Save(const char* folder, int exportForm);
    // The bytes Save writes.
    std::string Serialize(int exportForm) const;
    void SetPath(const char* path);
    const std::string& GetPath() const { return m_path; }
    void SetTemplatePath(const char* path);
    const std::string& GetTemplatePath() const { return m_templatePath; }
    // Adding a field then adds a value column there; deleting one clears its values.
    void SetMediaTable(CMediaTable* table) { m_mediaTable = table; }

    // Adds a field with no tags at the slot, or at the first empty slot for -1: its id, or -1 when
    // 256 fields are live or the slot is outside 0-255 or taken.
    int AddField(const char* name, std::uint32_t flags, int slot = -1);
    // Deletes the field and its tags and clears its values in the media table: 1; 0 for no field,
    // without a media table, and for a default field (traced, never deleted).
    int DeleteField(int field);
    // Adds a tag under the parent (0xFFFF for the top level) after the sibling, or as the last
    // child for -1 (or a sibling that is not the parent's child): its id, or -1 for no field, a
    // parent that names no tag, or a field whose 65535 tag slots are taken.
    int AddTag(int field, int parent, int sibling, const char* name);
    // Frees the tag and everything below it, children before their parents, or with tag -1 every
    // tag and the field itself. Answers how many tags were freed; `freed` (when given) receives
    // their ids in that order.
    int DeleteTag(int field, int tag, std::vector<std::uint16_t>* freed);
    // Makes the tag the last child of the new parent (0xFFFF for the top level), with its subtree.
    // Nothing when the tag does not exist, already has that parent, or the new parent is the tag
    // itself, lies below it or names no tag.
    void MoveTag(int field, int tag, int newParent);
    void RenameField(int field, const char* name);
    void RenameTag(int field, int tag, const char* name);

    // Case-insensitive (ASCII) searches: the id, or -1. Names are stored cut to 255 bytes, so a
    // longer name finds what its cut form names.
    int FindField(const char* name) const;
    int FindTag(int field, const char* name, int parent) const;
    // The tag of that name under the parent, added when missing; -1 as AddTag.
    int FindOrAddTag(const char* name, int field, int parent);
    // The tag of a nested path (the folder-path field): the deepest existing prefix tag, with the
    // rest of the path added below it as one tag (AddPathTag). -1 for no field.
    int FindOrAddPath(int field, const char* path, char separator, int* moved);
    // Finds or adds the parent's child named `rest`; then every other child of the parent whose
    // name starts with `rest` and the separator moves under it, keeping the part after the
    // separator as its name, and `moved` is set. The found or added tag, or -1.
    int AddPathTag(int field, int parent, const char* rest, char separator, int* moved);

    CTagField* GetField(int field) const;
    CTagField* GetFieldByRole(int role) const;
    // User and built-in (256-270) field names; null for no field.
    const char* GetFieldName(int id) const;
    const char* GetTagName(int field, int tag) const;
    CImageBase* GetFieldImage(int field) const;
    int GetTagParent(int field, int tag) const;
    int GetNthChild(int field, int tag, int n) const;
    const CSystemField* GetBuiltInField(int id) const;

    // Flags of a field id: user fields, built-in fields for 256-510 (0 when not there); 0 for an
    // id without a field, except IsDefaultField, which answers 1.
    int IsDefaultField(int id) const;
    int GetFieldFlag02(int id) const { return HasFlag(id, 0x2); }
    int GetFieldFlag04(int id) const { return HasFlag(id, 0x4); }
    int GetFieldFlag08(int id) const { return HasFlag(id, 0x8); }
    int GetFieldFlag10(int id) const { return HasFlag(id, 0x10); }
    int GetFieldFlag20(int id) const { return HasFlag(id, 0x20); }
    int GetFieldFlag40(int id) const { return HasFlag(id, 0x40); }
    int GetFieldFlag80(int id) const { return HasFlag(id, 0x80); }
    int GetFieldFlag100(int id) const { return HasFlag(id, 0x100); }

    // Frees every tag of the field; the field stays.
    void ClearFieldTags(int field);
    // Frees every user field; counts become 0, the role table stays.
    void ClearFields();

    // Brings a version-1.0 table up to the template's default fields: for each role whose template
    // field is a default field, a current default field takes the template's name and flags;
    // otherwise the template field is added with its tag tree (at the slot the role names when that
    // slot is empty), and a non-default field that played the role gives it up and gets the flags
    // 0x3FE. Answers 1 when a field was added or changed, 0 when nothing was, also when the template
    // cannot be read.
    int UpgradeFromTemplate();

    int GetRole(int role) const;
    std::array<int, 256>& Roles() { return m_roles; }
    const std::array<int, 256>& Roles() const { return m_roles; }
    // Tags read or added, minus tags deleted.
    int GetTagCount() const { return m_tagCount; }
    // Live user fields.
    int GetFieldCount() const { return m_fieldCount; }
    int GetFieldSlotCount() const { return m_fields->usedCount; }

private:
    int HasFlag(int id, std::uint32_t bit) const;
    int CopyTagTree(const CTagField& from, int toField);
    void CreateBuiltInFields(LanguageModule* resource);

    std::string m_path;
    std::string m_templatePath;
    std::array<int, 256> m_roles;
    std::int32_t m_tagCount = 0;
    std::int32_t m_fieldCount = 0;
    std::unique_ptr<CPointerArray<CTagField>> m_fields;
    std::vector<CSystemField> m_builtIn;
    CMediaTable* m_mediaTable = nullptr;
    LanguageModule* m_resource;
};

// Gives the tag table its template path: 1, or 0 when the table's Tag.tab does not exist and the
// template does not either (Load copies it for a new library). A null template path does nothing
// and answers 1.
int CopyFileIfMissing(CTagTable* table, const char* templatePath);
