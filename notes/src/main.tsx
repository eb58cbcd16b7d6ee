import './theme/base.css';
import { bootstrap } from './chrome/bootstrap';
// Breakpoints and reduced motion override every area, so their sheet comes last.
import './theme/responsive.css';

bootstrap();
