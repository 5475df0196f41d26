# Files compiled alone in a unity build: each defines, in an anonymous namespace or at file scope,
# a helper of the same name as another file of its target (`num`, `txt`, `ensureSchema`, `kBase`,
# ...), or brings a namespace in with `using namespace` where another file's names then clash.
# Renaming the helpers would let them join a batch again. Set on the files in every folder that
# makes a target of them.
set(kavlo_unity_alone
  app/debt/core/unified_debt.cpp
  app/debtbook/ui/entry_sheet.cpp
  app/import/core/import_run.cpp
  app/import/ui/import_screen.cpp
  app/inventory/ui/purchase_order_editor.cpp
  app/parties/core/party_actions.cpp
  app/parties/ui/parties_screens.cpp
  app/shop/core/quote_actions.cpp
  app/shop/core/sale_state.cpp
  app/shop/core/shop_modules.cpp
  app/shop/ui/invoices_screen.cpp
  app/shop/ui/post_save_actions.cpp
  app/shop/ui/sale_editor_screen.cpp
  app/shop/ui/sale_line_dialogs.cpp
  app/stock/ui/free_line_dialog.cpp
  bench/payments_bench.cpp
  bench/sync_bench.cpp
  bench/unified_debt_screen_bench.cpp
  tests/account/otp_service_test.cpp
  tests/debtbook/book_screens_test.cpp
  tests/debtbook/book_two_devices_test.cpp
  tests/debtbook/debt_book_test.cpp
  tests/shop/add_sheet_view_test.cpp
  tests/shop/document_lists_test.cpp
  tests/shop/sale_editor_test.cpp
  tests/standin/standin_hostile_pushes_test.cpp
  tests/standin/standin_sync_texts_test.cpp
  tests/stock/free_items_dialog_test.cpp
  tests/stock/free_items_test.cpp
  tests/stock/units_test.cpp
  tests/store/row_merge_test.cpp
  tests/store/row_text_test.cpp
  tests/store/store_crash_test.cpp
  tests/sync/two_devices_test.cpp
  tests/utils/typed_number_test.cpp
  tools/standin/standin_google.cpp
  tools/standin/standin_sync.cpp
)
foreach(file IN LISTS kavlo_unity_alone)
  set_source_files_properties("${CMAKE_SOURCE_DIR}/${file}"
    DIRECTORY app runner tools/standin tools/logo_icon tests bench bench/program
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
