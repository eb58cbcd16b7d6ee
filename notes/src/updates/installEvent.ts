/** The window event that asks for an update's installation; the workspace, while it is open,
 * cancels it and hands over its latest document itself. */
export const INSTALL_UPDATE_EVENT = 'vellumry:install-update';
