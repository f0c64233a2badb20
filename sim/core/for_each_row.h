// The preprocessor's loop over the rows of a list, for the register tables of
// sim/core/device.h: SIM_FOR_EACH_ROW(M, data, (a, 1), (b, 2, 3)) is M(data, a, 1) M(data, b, 2, 3),
// for up to 64 rows. Each count of rows has its own step, so that a compiler's message about a
// row shows only a short chain of expansions.
#pragma once

// Counts the rows, pastes the count onto SIM_ROWS_ and calls the step of that name, which peels
// off one row and leaves the rest to the step below. A row's parentheses keep its commas together,
// so (b, 2, 3) counts as one argument. The list needs 1 to 64 rows, since an empty one still
// counts as one empty argument. The macro passed in can't use SIM_FOR_EACH_ROW itself, because the
// preprocessor doesn't expand a macro again inside its own expansion.
#define SIM_FOR_EACH_ROW(macro, data, ...) \
  SIM_ROWS_CAT_(SIM_ROWS_, SIM_ROWS_COUNT_(__VA_ARGS__))(macro, data, __VA_ARGS__)
// The extra level is needed because an operand of ## is not expanded first. Passing through here
// turns SIM_ROWS_COUNT_(...) into a number such as 2 before SIM_ROWS_CAT2_ makes SIM_ROWS_2 of it.
#define SIM_ROWS_CAT_(a, b) SIM_ROWS_CAT2_(a, b)
#define SIM_ROWS_CAT2_(a, b) a##b
// The rows push the falling numbers to the right, so the 65th argument is the number of rows. With
// 2 rows, it is the 63rd number of the list, which is 2; with 64 rows it is the first, 64.
#define SIM_ROWS_COUNT_(...)                                                                                         \
  SIM_ROWS_NTH_(__VA_ARGS__, 64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, \
                42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,  \
                17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1)
// Drops 64 arguments and yields the next one, n. With 65 rows n would be the last row itself and
// not a number, so no step name could be formed.
#define SIM_ROWS_NTH_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, _21, \
                      _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, _33, _34, _35, _36, _37, _38, _39, _40,  \
                      _41, _42, _43, _44, _45, _46, _47, _48, _49, _50, _51, _52, _53, _54, _55, _56, _57, _58, _59,  \
                      _60, _61, _62, _63, _64, n, ...)                                                                \
  n
// Placing SIM_ROW_OPEN_ before the row makes the row's own parentheses its argument list, which
// strips them: (b, 2, 3) becomes b, 2, 3.
#define SIM_ROW_(macro, data, row) SIM_ROW_CALL_(macro, data, SIM_ROW_OPEN_ row)
// Gives the stripped row a further expansion before macro is called. Called directly from
// SIM_ROW_, macro would take the whole row as one argument; from here its parameters match data,
// b, 2 and 3 separately.
#define SIM_ROW_CALL_(macro, ...) macro(__VA_ARGS__)
#define SIM_ROW_OPEN_(...) __VA_ARGS__
// The end of the chain: one row, and nothing left to pass on.
#define SIM_ROWS_1(m, d, r) SIM_ROW_(m, d, r)
// Each step from here on expands its first row, r, and hands the others to the step one lower, so
// rows come out in the order they were listed. Nothing is put between the expansions, so macro
// must supply any comma or semicolon itself. The steps have different names because one macro
// could not call itself.
#define SIM_ROWS_2(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_1(m, d, __VA_ARGS__)
#define SIM_ROWS_3(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_2(m, d, __VA_ARGS__)
#define SIM_ROWS_4(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_3(m, d, __VA_ARGS__)
#define SIM_ROWS_5(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_4(m, d, __VA_ARGS__)
#define SIM_ROWS_6(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_5(m, d, __VA_ARGS__)
#define SIM_ROWS_7(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_6(m, d, __VA_ARGS__)
#define SIM_ROWS_8(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_7(m, d, __VA_ARGS__)
#define SIM_ROWS_9(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_8(m, d, __VA_ARGS__)
#define SIM_ROWS_10(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_9(m, d, __VA_ARGS__)
#define SIM_ROWS_11(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_10(m, d, __VA_ARGS__)
#define SIM_ROWS_12(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_11(m, d, __VA_ARGS__)
#define SIM_ROWS_13(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_12(m, d, __VA_ARGS__)
#define SIM_ROWS_14(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_13(m, d, __VA_ARGS__)
#define SIM_ROWS_15(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_14(m, d, __VA_ARGS__)
#define SIM_ROWS_16(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_15(m, d, __VA_ARGS__)
#define SIM_ROWS_17(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_16(m, d, __VA_ARGS__)
#define SIM_ROWS_18(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_17(m, d, __VA_ARGS__)
#define SIM_ROWS_19(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_18(m, d, __VA_ARGS__)
#define SIM_ROWS_20(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_19(m, d, __VA_ARGS__)
#define SIM_ROWS_21(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_20(m, d, __VA_ARGS__)
#define SIM_ROWS_22(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_21(m, d, __VA_ARGS__)
#define SIM_ROWS_23(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_22(m, d, __VA_ARGS__)
#define SIM_ROWS_24(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_23(m, d, __VA_ARGS__)
#define SIM_ROWS_25(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_24(m, d, __VA_ARGS__)
#define SIM_ROWS_26(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_25(m, d, __VA_ARGS__)
#define SIM_ROWS_27(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_26(m, d, __VA_ARGS__)
#define SIM_ROWS_28(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_27(m, d, __VA_ARGS__)
#define SIM_ROWS_29(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_28(m, d, __VA_ARGS__)
#define SIM_ROWS_30(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_29(m, d, __VA_ARGS__)
#define SIM_ROWS_31(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_30(m, d, __VA_ARGS__)
#define SIM_ROWS_32(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_31(m, d, __VA_ARGS__)
#define SIM_ROWS_33(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_32(m, d, __VA_ARGS__)
#define SIM_ROWS_34(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_33(m, d, __VA_ARGS__)
#define SIM_ROWS_35(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_34(m, d, __VA_ARGS__)
#define SIM_ROWS_36(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_35(m, d, __VA_ARGS__)
#define SIM_ROWS_37(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_36(m, d, __VA_ARGS__)
#define SIM_ROWS_38(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_37(m, d, __VA_ARGS__)
#define SIM_ROWS_39(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_38(m, d, __VA_ARGS__)
#define SIM_ROWS_40(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_39(m, d, __VA_ARGS__)
#define SIM_ROWS_41(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_40(m, d, __VA_ARGS__)
#define SIM_ROWS_42(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_41(m, d, __VA_ARGS__)
#define SIM_ROWS_43(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_42(m, d, __VA_ARGS__)
#define SIM_ROWS_44(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_43(m, d, __VA_ARGS__)
#define SIM_ROWS_45(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_44(m, d, __VA_ARGS__)
#define SIM_ROWS_46(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_45(m, d, __VA_ARGS__)
#define SIM_ROWS_47(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_46(m, d, __VA_ARGS__)
#define SIM_ROWS_48(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_47(m, d, __VA_ARGS__)
#define SIM_ROWS_49(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_48(m, d, __VA_ARGS__)
#define SIM_ROWS_50(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_49(m, d, __VA_ARGS__)
#define SIM_ROWS_51(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_50(m, d, __VA_ARGS__)
#define SIM_ROWS_52(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_51(m, d, __VA_ARGS__)
#define SIM_ROWS_53(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_52(m, d, __VA_ARGS__)
#define SIM_ROWS_54(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_53(m, d, __VA_ARGS__)
#define SIM_ROWS_55(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_54(m, d, __VA_ARGS__)
#define SIM_ROWS_56(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_55(m, d, __VA_ARGS__)
#define SIM_ROWS_57(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_56(m, d, __VA_ARGS__)
#define SIM_ROWS_58(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_57(m, d, __VA_ARGS__)
#define SIM_ROWS_59(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_58(m, d, __VA_ARGS__)
#define SIM_ROWS_60(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_59(m, d, __VA_ARGS__)
#define SIM_ROWS_61(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_60(m, d, __VA_ARGS__)
#define SIM_ROWS_62(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_61(m, d, __VA_ARGS__)
#define SIM_ROWS_63(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_62(m, d, __VA_ARGS__)
// The highest step. A longer list needs three changes together: a SIM_ROWS_65 here, a parameter
// _65 before n in SIM_ROWS_NTH_, and 65 at the head of the numbers in SIM_ROWS_COUNT_.
#define SIM_ROWS_64(m, d, r, ...) SIM_ROW_(m, d, r) SIM_ROWS_63(m, d, __VA_ARGS__)
