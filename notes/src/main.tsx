import { bootstrap } from './chrome/bootstrap';
import './theme/app.css';

bootstrap();
