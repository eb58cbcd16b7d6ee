#pragma once
// One task per call of the 34 task commands. A task runs on a worker thread: it takes
// the application state, then the command's named arguments in order (the first that
// cannot be read answers the call and the body never runs), calls the body and answers
// with the body's value as JSON or its error text unchanged.
#include "shell/shell.hpp"

namespace vellumry {

using CommandTask = void (*)(shell::InvokeRequest& request);

void vault_load_task(shell::InvokeRequest& request);
void vault_save_task(shell::InvokeRequest& request);
void vault_folder_task(shell::InvokeRequest& request);
void vault_reveal_task(shell::InvokeRequest& request);
void vault_security_task(shell::InvokeRequest& request);
void vault_encrypt_task(shell::InvokeRequest& request);
void vault_unlock_task(shell::InvokeRequest& request);
void vault_lock_task(shell::InvokeRequest& request);
void vault_password_task(shell::InvokeRequest& request);
void vault_cleanup_task(shell::InvokeRequest& request);
void vault_backup_task(shell::InvokeRequest& request);
void vault_archive_task(shell::InvokeRequest& request);
void vault_choose_location_task(shell::InvokeRequest& request);
void vault_move_task(shell::InvokeRequest& request);

void update_startup_task(shell::InvokeRequest& request);
void update_check_task(shell::InvokeRequest& request);
void update_download_task(shell::InvokeRequest& request);
void update_queue_task(shell::InvokeRequest& request);
void update_install_task(shell::InvokeRequest& request);
void update_ready_task(shell::InvokeRequest& request);

void link_start_task(shell::InvokeRequest& request);
void link_wait_task(shell::InvokeRequest& request);
void link_reopen_task(shell::InvokeRequest& request);
void link_cancel_task(shell::InvokeRequest& request);

void sticky_open_task(shell::InvokeRequest& request);
void sticky_restore_task(shell::InvokeRequest& request);
void sticky_send_task(shell::InvokeRequest& request);
void sticky_forget_task(shell::InvokeRequest& request);
void sticky_ready_task(shell::InvokeRequest& request);
void sticky_edit_task(shell::InvokeRequest& request);
void sticky_reveal_task(shell::InvokeRequest& request);
void sticky_close_task(shell::InvokeRequest& request);
void sticky_pin_task(shell::InvokeRequest& request);
void sticky_pinned_task(shell::InvokeRequest& request);

}  // namespace vellumry
