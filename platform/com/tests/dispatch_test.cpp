/*
 * Tests dispatch objects built from a DispatchTable: case-insensitive name-to-id lookup, and
 * Invoke by id with arguments converted through Variant to each member's parameter types. Failed
 * calls must return their error code before the member runs and leave the result alone. The last
 * test traces reference counts through QueryInterface and ComPtr, the object's deletion and the
 * module lock it holds while alive. Shelf is the sample object; its table is a function-local
 * static, built once on first use.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/com/dispatch_table.h"
#include "platform/com/result.h"

using namespace platform::com;

namespace {

const Guid kShelfInterface = Guid::Literal("{2B4D6F80-1A3C-4E5F-8091-A2B3C4D5E6F7}");
const Guid kOtherInterface = Guid::Literal("{2B4D6F81-1A3C-4E5F-8091-A2B3C4D5E6F7}");

// Counts Shelf destructions; reset at the start of the reference-count test.
int g_destroyed = 0;

class Shelf : public DispatchObject<Shelf> {
public:
    ~Shelf() override { ++g_destroyed; }
    static const DispatchTable<Shelf>& Table() {
        // Each Method entry binds a dispatch id and a name to a member function. DISPID_ABOUTBOX
        // is expected to resolve to -552 by name.
        static const DispatchTable<Shelf> table = DispatchTable<Shelf>()
                                                      .Interface(kShelfInterface)
                                                      .Method(1, "Put", &Shelf::Put)
                                                      .Method(2, "Label", &Shelf::Label)
                                                      .Method(3, "Clear", &Shelf::Clear)
                                                      .Method(4, "Mark", &Shelf::Mark)
                                                      .Method(5, "Break", &Shelf::Break)
                                                      .Method(6, "Exhaust", &Shelf::Exhaust)
                                                      .Method(7, "Clears", &Shelf::Clears)
                                                      .Method(DISPID_ABOUTBOX, "AboutBox", &Shelf::AboutBox);
        return table;
    }

    // For slot 3 and count 7 this returns 3*100+7 = 307.
    int16_t Put(int32_t slot, int16_t count) { return static_cast<int16_t>(slot * 100 + count); }
    std::string Label(const std::string& name, bool loud) { return loud ? name + "!" : name; }
    void Clear() { ++clears; }
    // Stores a byte at a caller's address.
    int32_t Mark(intptr_t address, int16_t value) {
        *reinterpret_cast<uint8_t*>(address) = static_cast<uint8_t>(value);
        return 1;
    }
    // The two throwing members show how exceptions map to results: runtime_error to
    // DISP_E_EXCEPTION, bad_alloc to E_OUTOFMEMORY.
    int32_t Break() { throw std::runtime_error("broken"); }
    int32_t Exhaust() { throw std::bad_alloc(); }
    void AboutBox() { ++abouts; }
    int32_t Clears() const { return clears; }

    int clears = 0;
    int abouts = 0;
};

std::vector<Variant> Args(std::initializer_list<Variant> list) { return list; }

}  // namespace

TEST(DispatchTest, NamesGiveIdsWhateverTheCase) {
    Shelf* raw = new Shelf;
    // The object starts with no reference; the ComPtr takes the first one and frees the Shelf at
    // scope end.
    ComPtr<IDispatch> shelf(raw);
    struct Case {
        const char* name;
        HRESULT hr;
        DispId id;
    } cases[] = {
        {"Put", S_OK, 1}, {"put", S_OK, 1}, {"LABEL", S_OK, 2}, {"aboutbox", S_OK, -552},
        {"Puts", DISP_E_MEMBERNOTFOUND, DISPID_UNKNOWN}, {"", DISP_E_MEMBERNOTFOUND, DISPID_UNKNOWN},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        // Preset to a value no case expects, so a failed lookup is seen to overwrite it with
        // DISPID_UNKNOWN.
        DispId id = 1234;
        EXPECT_EQ(shelf->GetIDsOfNames(std::span<const std::string>(&name, 1), &id), c.hr) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
    // Named parameters are not supported.
    std::string names[] = {"Put", "slot"};
    DispId ids[2] = {0, 0};
    // Only the member name resolves. The following name, a parameter, gets DISPID_UNKNOWN and the
    // call returns DISP_E_UNKNOWNNAME.
    EXPECT_EQ(shelf->GetIDsOfNames(names, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

TEST(DispatchTest, InvokesByIdConvertingArgumentsAndResults) {
    ComPtr<Shelf> shelf(new Shelf);
    Variant result;
    // Variant(3) is a Long and converts to the int32 slot; the int16 result 307 comes back as a
    // Short.
    ASSERT_EQ(shelf->Invoke(1, Args({Variant(3), Variant(int16_t(7))}), &result), S_OK);
    EXPECT_EQ(result, Variant(int16_t(307)));
    // Arguments of another type convert as the parameter needs.
    ASSERT_EQ(shelf->Invoke(1, Args({Variant(int16_t(2)), Variant("5")}), &result), S_OK);
    EXPECT_EQ(result, Variant(int16_t(205)));
    // A nonzero Long converts to true, so the label gets "!".
    ASSERT_EQ(shelf->Invoke(2, Args({Variant("box"), Variant(1)}), &result), S_OK);
    EXPECT_EQ(result, Variant("box!"));
    ASSERT_EQ(InvokeByName(*shelf.Get(), "label", Args({Variant("box"), Variant(false)}), &result), S_OK);
    EXPECT_EQ(result, Variant("box"));

    // Preset so the void member's call is seen to reset the result to Empty.
    result = Variant(9);
    ASSERT_EQ(shelf->Invoke(3, {}, &result), S_OK);
    EXPECT_TRUE(result.IsEmpty());
    EXPECT_EQ(shelf->Invoke(3, {}, nullptr), S_OK);
    // Two earlier Clear calls (with and without a result) leave the count at 2.
    ASSERT_EQ(shelf->Invoke(7, {}, &result), S_OK);
    EXPECT_EQ(result, Variant(2));
    EXPECT_EQ(shelf->Invoke(-552, {}, nullptr), S_OK);
    EXPECT_EQ(shelf->abouts, 1);

    uint8_t byte = 0;
    // FromPointer carries the address as an IntPtr; 0xA5 as int16 is 165 and lands in byte
    // unchanged.
    ASSERT_EQ(shelf->Invoke(4, Args({Variant::FromPointer(&byte), Variant(int16_t(0xA5))}), &result), S_OK);
    EXPECT_EQ(byte, 0xA5);
}

TEST(DispatchTest, RefusesBadCallsWithoutRunningTheMember) {
    ComPtr<Shelf> shelf(new Shelf);
    struct Case {
        DispId id;
        std::vector<Variant> args;
        HRESULT hr;
    } cases[] = {
        {60, {}, DISP_E_MEMBERNOTFOUND},
        {0, {}, DISP_E_MEMBERNOTFOUND},
        {3, Args({Variant(1)}), DISP_E_BADPARAMCOUNT},
        {1, Args({Variant(1)}), DISP_E_BADPARAMCOUNT},
        {1, Args({Variant("one"), Variant(int16_t(1))}), DISP_E_TYPEMISMATCH},
        {1, Args({Variant(1), Variant(40000)}), DISP_E_OVERFLOW},
        {5, {}, DISP_E_EXCEPTION},
        {6, {}, E_OUTOFMEMORY},
    };
    for (const Case& c : cases) {
        Variant result("untouched");
        EXPECT_EQ(shelf->Invoke(c.id, c.args, &result), c.hr) << c.id;
        EXPECT_EQ(result, Variant("untouched")) << c.id;
    }
    // Case three called Clear with one extra argument; zero clears shows it never ran.
    EXPECT_EQ(shelf->clears, 0);
    EXPECT_EQ(ResultMessage(DISP_E_MEMBERNOTFOUND), "Member not found.");
    EXPECT_EQ(ResultMessage(DISP_E_TYPEMISMATCH), "Type mismatch.");
}

TEST(DispatchTest, QueryInterfaceCountsReferencesAndFreesTheObject) {
    g_destroyed = 0;
    long locksBefore = ModuleLocks::Count();
    Shelf* raw = new Shelf;
    // Construction alone takes one module lock, and the first AddRef returns 1.
    EXPECT_EQ(ModuleLocks::Count(), locksBefore + 1);
    EXPECT_EQ(raw->AddRef(), 1u);

    struct Case {
        Guid iid;
        HRESULT hr;
    } cases[] = {{IUnknown::kIid, S_OK}, {IDispatch::kIid, S_OK}, {kShelfInterface, S_OK}, {kOtherInterface, E_NOINTERFACE}};
    for (const Case& c : cases) {
        // Preset to non-null so a failed query is seen to clear it.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(raw->QueryInterface(c.iid, &out), c.hr) << c.iid.ToString();
        if (Succeeded(c.hr)) {
            ASSERT_NE(out, nullptr);
            // The count was 1, the query made it 2 and this AddRef 3; the two Releases return it
            // to 1.
            EXPECT_EQ(raw->AddRef(), 3u);  // the query added one
            EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 2u);
            EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 1u);
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    EXPECT_EQ(raw->QueryInterface(IUnknown::kIid, nullptr), E_POINTER);

    {
        ComPtr<IDispatch> dispatch(raw);
        ComPtr<IDispatch> copy = dispatch;
        // The two ComPtrs made the count 3, so this AddRef reports 4. As adds another reference
        // through QueryInterface, giving 5 at the next AddRef.
        EXPECT_EQ(raw->AddRef(), 4u);
        raw->Release();
        ComPtr<IUnknown> unknown;
        ASSERT_EQ(copy.As(unknown), S_OK);
        EXPECT_EQ(raw->AddRef(), 5u);
        raw->Release();
    }
    // Leaving the block dropped all three ComPtr references, back to the manual one.
    EXPECT_EQ(g_destroyed, 0);
    // The last Release deletes the object, which runs the counting destructor and drops the module
    // lock.
    EXPECT_EQ(raw->Release(), 0u);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(ModuleLocks::Count(), locksBefore);
}
