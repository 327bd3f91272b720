// The program's command numbers. A menu item, a toolbar button, a key or a
// window sends one of these in WM_COMMAND, and the windows that handle it
// compare against these names. The resource scripts read this file too
// (rescomp's INCLUDE takes every "kName = number" below), so a menu and its
// handler cannot drift apart. The menu text of command n is string n + 1000
// of the language library, its prompt string n.
#pragma once

namespace cmd {

enum Id : int {
    // Document commands: entry i of the menu documents' table is kDocumentFirst + i.
    kDocumentFirst = 200,

    // File
    kMenuFile = 2100,
    kOpen = 2101,
    kSave = 2102,
    kSaveToDatabase = 2103,
    kSaveAs = 2104,
    kPrint = 2105,
    kExit = 2106,
    kNew = 2107,
    kDeleteDocument = 2108,
    kPrintPreview = 2109,
    kPrinterSetup = 2110,
    kAutoSave = 2111,

    // Search
    kMenuSearch = 2200,
    kDatabase = 2204,
    kNewSearch = 2210,
    kSearchQuery = 2211,
    kQueries = 2212,
    kNaturalSearch = 2220,
    kNaturalSearchRow = 2221,  // a row of the natural-language combo was chosen
    kNaturalSearches = 2222,
    kSearchResults = 2230,
    kSearchResultsRow = 2231,  // a row of the results combo was chosen
    kChooseContext = 2232,

    // Tools and the database's maintenance
    kMenuTools = 2300,
    kDatabaseSetup = 2301,
    kUpdate = 2302,
    kImport = 2303,
    kCustomize = 2304,
    kForms = 2308,
    kAttributes = 2320,
    kStructure = 2321,
    kRebuildAllIndexes = 2325,
    kContinueCopy = 2326,
    kDetach = 2327,
    kCopyStructure = 2328,
    kChangeStructure = 2352,
    kDictionary = 2353,
    kFormula = 2355,
    kOpenFolderContents = 2356,
    kZoom = 2362,
    kSetStringAttribute = 2364,
    kSpelling = 2365,
    kLoadDocumentsList = 2367,
    kListToCopyByVolumes = 2369,
    kListByRandomOperation = 2371,
    kListByScheme = 2373,
    kCopyListByVolumes = 2375,
    kSetReferenceAttribute = 2377,
    kListByPath = 2379,
    kCustomizeMenu = 2380,
    kToolbars = 2381,
    kSetTopics = 2390,
    kSetArticles = 2392,

    // Window
    kMenuWindow = 2400,
    kCascade = 2401,
    kArrangeIcons = 2402,
    kOriginalState = 2403,
    kSplit = 2404,
    kWindowsList = 2405,
    kTile = 2406,
    kReloadDesktop = 2450,
    kReloadDesktopKeep = 2451,

    // Help
    kMenuHelp = 2500,
    kHelpContents = 2501,
    kAbout = 2503,
    kHelp = 2504,
    kHelpSearch = 2510,
    kCustomizeButtons = 2549,
    kToolbarFirst = 2550,  // show or hide toolbar n - kToolbarFirst
    kToolbarLast = 2559,

    // Links, history, lists and folders
    kMenuFolders = 2600,
    kFollowLink = 2601,
    kFollowLinkNewWindow = 2602,
    kGoBack = 2603,
    kGoBackRow = 2604,  // a row of the back button's list was chosen
    kWindowHistory = 2605,
    kSort = 2606,
    kFilter = 2607,
    kInsertHyperlink = 2610,
    kShowHeading = 2612,  // a document window brings a heading of its contents up
    kCustomFolders = 2613,
    kInsertField = 2614,
    kNewFolder = 2615,
    kPutInFolder = 2616,
    kReviewedDocuments = 2617,
    kSortAlways = 2618,

    // Edit
    kMenuEdit = 2700,
    kUndo = 2701,
    kCut = 2702,
    kCopy = 2703,
    kPaste = 2704,
    kPasteSpecial = 2705,
    kDelete = 2706,
    kInsert = 2710,
    kFindText = 2712,
    kFindNext = 2713,
    kFindAsYouType = 2714,
    kEditMode = 2715,
    kInsertFile = 2720,
    kSelectAll = 2721,
    kDeleteString = 2725,
    kDeleteAll = 2731,
    kInsertArticle = 2732,
    kInsertTable = 2740,
    kTable = 2741,
    kSelectRow = 2742,
    kSelectColumn = 2743,
    kSelectTable = 2744,
    kInsertRows = 2745,
    kInsertColumns = 2746,
    kInsertCells = 2747,
    kDivideCells = 2748,
    kDivideColumns = 2749,
    kUnionCells = 2750,
    kGrid = 2751,
    kColumnSpacing = 2752,
    kDragVertical = 2753,
    kUnion = 2770,
    kOverlap = 2771,
    kDifference = 2772,

    // Format and the viewer's own
    kFormat = 2900,
    kAlignLeft = 2901,
    kAlignRight = 2902,
    kAlignCenter = 2903,
    kJustify = 2904,
    kUnformatted = 2905,
    kTitle = 2906,
    kTransparent = 2907,
    kFontAttributes = 2908,
    kBold = 2909,
    kItalic = 2910,
    kUnderline = 2911,
    kStrikeout = 2912,
    kColor = 2913,
    kSetBookmark = 2920,
    kGoToNext = 2930,
    kGoToPrevious = 2931,
    kCopyByVolumes = 2935,
    kEraseDeleted = 2936,
    kNextPage = 2962,
    kPreviousPage = 2963,
    kComment = 2966,
    kInfoBar = 2967,

    // The window list at the end of the Window menu: kWindowListFirst + n.
    kWindowListFirst = 10100,
    kWindowListLast = 10108,
};

}  // namespace cmd
